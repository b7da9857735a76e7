// What the solver benchmarks share: a steady clock, a quiet host and running script text in a Session on
// the calling thread (with the resident-set readings of process_memory.h).
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "process_memory.h"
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

} // namespace fw::bench
