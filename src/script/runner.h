// ScriptRunner: a Session's script text, compiled program, variables, operand stack and run flags.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/host.h"
#include "script/program.h"
#include "script/stack.h"
#include "script/variables.h"

namespace fw {

struct Session;

struct ScriptRunner {
    int parameterCount = 0;         // values on the stack when started by ScriptRun; 0 for a Session's runner
    std::string filePath;           // full path of the script file last read
    std::optional<std::string> text; // the script text last read; none until something is read
    CompiledScript program;
    VariableTable variables;
    std::unique_ptr<OperandStack> ownStack; // a top-level run's stack
    OperandStack* stack = nullptr;          // the current run's stack (a nested runner's is its caller's)
    bool returnAllowed = false;             // set by ScriptReturn: one value may stay on the stack
    ScriptRunner* parent = nullptr;         // the calling runner of a nested runner
    int exitCode = -1;

    std::atomic<bool> running{false};
    std::atomic<bool> paused{false};
    std::atomic<bool> redrawRequested{false};
    bool meshStarted = false;
    bool meshBuilt = false;
    bool solved = false;
    std::uint32_t meshStartTick = 0;
    std::string statusText;

    Session* session = nullptr;

    // Batch mode: HLT writes its line and goes on at once instead of pausing.
    bool haltResumesAtOnce = false;
    // How the last run ended: true when "Execution terminated" was shown.
    bool lastRunTerminated = false;

    explicit ScriptRunner(Session* owner) : session(owner) {}
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    Reporter reporter() const;
    // The runner whose flags the user's Pause and Stop change (the Session's own runner).
    ScriptRunner& root() { return parent ? parent->root() : *this; }
};

// Reads the script text from a file. Shows "Cannot open file %s!" and fails when it cannot be read.
bool ReadScriptFile(ScriptRunner& runner, const std::string& name);
// Compiles the runner's text into its program.
bool CompileRunner(ScriptRunner& runner);

} // namespace fw
