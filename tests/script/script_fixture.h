// A Session on a recording host that compiles and runs script text in the calling thread.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/recording_host.h"
#include "mesh/contacts.h"
#include "script/compiler.h"
#include "script/interpreter.h"
#include "script/program.h"
#include "script/runner.h"
#include "session/session.h"

namespace fw::testing {

// The texts of the engine's boxes, as a test expects them.
inline std::string Error(const std::string& e) { return "COM: Error\n" + e; }
inline std::string Warning(const std::string& w) { return "COM: Warning\n" + w + "\n\nContinue Execution?"; }
inline constexpr const char* kTerminated = "COM: \nExecution terminated";

struct ScriptFixture {
    RecordingHost host;
    Session session{host};
    ScriptRunner& runner = *session.runner;

    bool compile(const std::string& text) {
        runner.text = text;
        return CompileRunner(runner);
    }
    // Compiles and runs; returns false when the text did not compile. The structures the script made are
    // then in the mesh (they wait for the mesh build otherwise), so that tests can look at them.
    bool run(const std::string& text) {
        if (!compile(text)) return false;
        runner.running = true;
        RunProgram(runner);
        runner.running = false;
        FlushStructures(*session.mesh);
        return true;
    }
    std::string listing() const { return Listing(runner.program); }
    std::vector<std::string> lines() const { return host.lines(); }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& m : host.messages()) out.push_back(m.text);
        return out;
    }
};

// One row of a table of runs: a script, the output lines it must give and the box texts it must show.
struct RunRow {
    std::string script;
    std::vector<std::string> lines;
    std::vector<std::string> messages;
};

inline void CheckRun(const RunRow& row) {
    ScriptFixture f;
    f.runner.haltResumesAtOnce = true;
    if (!f.run(row.script)) {
        ADD_FAILURE() << "does not compile: " << row.script;
        return;
    }
    EXPECT_EQ(f.lines(), row.lines) << row.script;
    EXPECT_EQ(f.texts(), row.messages) << row.script;
}

} // namespace fw::testing
