// The seam between the core and whatever shows it (terminal, Qt shell, tests).
// Everything the core shows a user (boxes, output lines, status texts) goes through a Host.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fw {

struct Session;

enum class Icon { Information, Warning, Error, Question };
enum class Buttons { Ok, YesNo };
enum class Answer { Ok, Yes, No };

// Implementations must accept calls from any thread: a Session's script runs on a worker thread.
struct Host {
    // Shows a box and blocks until it is answered.
    virtual Answer message(std::string_view text, std::string_view caption, Icon icon, Buttons buttons) = 0;
    // Appends a line to the Session's output list (synchronous).
    virtual void outputLine(Session& session, std::string_view line) = 0;
    virtual void clearOutput(Session& session) = 0;
    // Posts a text to part 0..2 of the status bar (asynchronous).
    virtual void postStatus(int part, std::string_view text) = 0;
    // Milliseconds of a monotonic clock.
    virtual std::uint32_t ticks() = 0;
    virtual ~Host() = default;
};

// What a lower layer (mesh, fem) holds to report: a host and the Session whose output list gets its lines.
// Either pointer may be null, in which case the report goes nowhere (boxes answer Yes/Ok).
struct Reporter {
    Host* host = nullptr;
    Session* session = nullptr;

    void line(std::string_view text) const;
    void status(int part, std::string_view text) const;
    Answer message(std::string_view text, std::string_view caption, Icon icon, Buttons buttons) const;
};

// printf-style formatting into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace fw
