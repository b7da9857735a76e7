// ScriptRunner: a Session's script text, compiled program, variables, operand stack, worker thread,
// run flags and result file; and the operations the user interface and ScriptRun perform on it.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "host/host.h"
#include "script/builtin.h"
#include "script/program.h"
#include "script/stack.h"
#include "script/variables.h"

namespace fw {

struct Session;

// The one text file a runner can hold open for the file built-ins.
struct ResultFile {
    std::FILE* file = nullptr;
    std::string name;
    std::uint32_t lastFlush = 0; // steady-clock milliseconds of the last flush
    bool open() const { return file != nullptr; }
};

// What a runner is doing; a box raised while it compiles or runs can say where.
enum class ScriptPhase : int { Idle, Compiling, Running };

// A place in a script file: its name as it was given and a 1-based line.
struct SourcePosition {
    std::string file;
    int line = 0;
};

struct ScriptRunner {
    int parameterCount = 0;          // values on the stack when started by ScriptRun; 0 for a Session's runner
    std::string filePath;            // full path of the script file last read
    std::string fileName;            // that file's name as it was given (command line or ScriptRun)
    std::optional<std::string> text; // the script text last read; none until something is read
    CompiledScript program;
    VariableTable variables;
    std::unique_ptr<OperandStack> ownStack; // a top-level run's stack
    OperandStack* stack = nullptr;          // the current run's stack (a nested runner's is its caller's)
    bool returnAllowed = false;             // set by ScriptReturn: one value may stay on the stack
    ScriptRunner* parent = nullptr;         // the calling runner of a nested runner
    std::thread worker;
    std::atomic<bool> workerAlive{false};
    int exitCode = -1;

    std::atomic<bool> running{false};
    std::atomic<bool> paused{false};
    std::atomic<bool> redrawRequested{false};
    std::string statusText;

    // The Session the runner belongs to (the built-ins reach the subsystems through it), the host that
    // shows its boxes, lines and status texts, and the Session's number for those texts.
    Session* session = nullptr;
    Host* host = nullptr;
    int sessionNumber = 0;
    ResultFile resultFile;
    // A result file of this Session (or of a script it ran) could not be opened, written, flushed or
    // closed: what the script meant to keep is not all there. Set on the Session's own runner.
    bool resultFileFailed = false;

    // Where the runner is, for the position of a box: the phase, the line being compiled, the
    // interpreter's current instruction, and the nested runner of a ScriptRun in progress.
    std::atomic<ScriptPhase> phase{ScriptPhase::Idle};
    int compileLine = 0;
    const size_t* currentInstruction = nullptr;
    ScriptRunner* child = nullptr;

    // At most this many instructions run before the run ends as Stop ends it (0: no limit). Nested
    // scripts share the Session's runner's count. For harnesses that run untrusted scripts.
    std::uint64_t instructionLimit = 0;
    std::uint64_t instructionsRun = 0;

    // Variables that exist before the first instruction of every top-level run, in this order (the
    // command line's --set). A nested runner starts without them, like any other variable.
    std::vector<ScriptValue> presets;

    // Batch mode: HLT writes its line and goes on at once instead of pausing.
    bool haltResumesAtOnce = false;
    // How the last run ended: true when "Execution terminated" was shown.
    bool lastRunTerminated = false;

    ScriptRunner(Session* owner, Host* shownBy, int number)
        : session(owner), host(shownBy), sessionNumber(number) {}
    ~ScriptRunner();
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    Reporter reporter() const;
    // The Session's own runner, whose flags the user's Pause and Stop change.
    ScriptRunner& root() { return parent ? parent->root() : *this; }
    int nestingDepth() const { return parent ? parent->nestingDepth() + 1 : 0; }
};

// ScriptRun calls nested deeper than this fail with an error instead of exhausting the thread's stack.
inline constexpr int kMaxScriptNesting = 64;

// Reads the script text from a file. Shows "Cannot open file %s!" and fails when it cannot be read.
bool ReadScriptFile(ScriptRunner& runner, const std::string& name);
// Compiles the runner's text into its program.
bool CompileRunner(ScriptRunner& runner);

// The Run command: compiles the runner's text and runs it on a new worker thread. Returns whether a
// thread was started (not while running, not when the compilation fails, not while the last thread lives).
bool StartScript(ScriptRunner& runner);
// Waits until the worker thread (if any) has ended.
void WaitForScript(ScriptRunner& runner);
// The Pause command: toggles the pause of a running script.
void PauseScript(ScriptRunner& runner);
// The Stop command's part on the runner: the script ends after its current instruction.
void StopScript(ScriptRunner& runner);
// Waits for the worker thread and releases the runner's program, variables and text. A result file
// still open is closed and flushed.
void DestroyRunner(ScriptRunner& runner);

// Closes the result file; false (after a Yes/No warning answered No) when closing it failed and the
// user chose to stop.
bool CloseResultFile(ScriptRunner& runner);

// Where the runner and its nested runners are, innermost first (the nested script's line, then
// each caller's ScriptRun line); empty while the runner neither compiles nor runs. Meant for the
// thread that raises a box (the one compiling or running), which is where a Host asks for it.
std::vector<SourcePosition> ScriptWhere(const ScriptRunner& runner);

std::span<const BuiltinEntry> RunnerBuiltins();

} // namespace fw
