// What the solver benchmarks share: a steady clock, a quiet host, running script text in a Session on
// the calling thread, and the process's resident-set figures.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "script/interpreter.h"
#include "script/runner.h"
#include "session/session.h"

namespace fw::bench {

inline double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A host that shows nothing but boxes (on stderr, Yes/No answered Yes); it keeps the output lines, since
// a benchmark prints its own.
struct QuietHost : Host {
    std::vector<std::string> lines;
    Answer message(std::string_view text, std::string_view caption, Icon, Buttons b) override {
        std::fprintf(stderr, "[%.*s] %.*s\n", int(caption.size()), caption.data(), int(text.size()),
                     text.data());
        return b == Buttons::YesNo ? Answer::Yes : Answer::Ok;
    }
    void outputLine(Session&, std::string_view line) override { lines.emplace_back(line); }
    void clearOutput(Session&) override {}
    void postStatus(int, std::string_view) override {}
    std::uint32_t ticks() override { return static_cast<std::uint32_t>(Now() * 1000.0); }
};

// Compiles and runs the text in the Session's runner on this thread; false when it did not compile or
// ended with "Execution terminated".
inline bool RunScript(Session& s, const std::string& text) {
    ScriptRunner& r = *s.runner;
    r.text = text;
    if (!CompileRunner(r)) return false;
    r.running = true;
    RunProgram(r);
    r.running = false;
    return r.exitCode != 1 || !r.lastRunTerminated;
}

// A figure of /proc/self/status in kB ("VmRSS:" the resident set now, "VmHWM:" its peak since the last
// ResetPeak); -1 when it cannot be read.
inline long StatusKb(const char* key) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, std::strlen(key)) == 0) kb = std::atol(line + std::strlen(key));
    std::fclose(f);
    return kb;
}
inline void ResetPeak() {
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

} // namespace fw::bench
