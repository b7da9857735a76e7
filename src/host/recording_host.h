// A Host for tests: keeps every box, output line and status text, and answers
// Yes/No boxes from a queue of answers (Yes once the queue is empty).
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "host/host.h"

namespace fw {

struct RecordedMessage {
    std::string text;
    std::string caption;
    Icon icon;
    Buttons buttons;
    Answer answer;
};

struct RecordedLine {
    Session* session;
    std::string text;
};

class RecordingHost : public Host {
  public:
    Answer message(std::string_view text, std::string_view caption, Icon icon, Buttons buttons) override;
    void outputLine(Session& session, std::string_view line) override;
    void clearOutput(Session& session) override;
    void postStatus(int part, std::string_view text) override;
    std::uint32_t ticks() override;

    // Answers given, in order, to the next Yes/No boxes.
    void queueAnswers(std::initializer_list<Answer> answers);

    // Snapshots (copies, safe while a worker thread still reports).
    std::vector<RecordedMessage> messages() const;
    std::vector<std::string> lines() const;                 // every output line, all Sessions
    std::vector<std::string> lines(const Session& s) const; // the current output list of one Session
    std::vector<std::pair<int, std::string>> statuses() const;
    int clears() const;
    void reset();

  private:
    mutable std::mutex mutex_;
    std::deque<Answer> answers_;
    std::vector<RecordedMessage> messages_;
    std::vector<RecordedLine> lines_;
    std::vector<RecordedLine> current_; // what each output list holds now (cleared by clearOutput)
    std::vector<std::pair<int, std::string>> statuses_;
    int clears_ = 0;
};

} // namespace fw
