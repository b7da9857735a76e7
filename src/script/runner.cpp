// ScriptRunner: reading and compiling script text, the worker thread, Pause, Stop and Destroy.
#include "script/runner.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "script/compiler.h"
#include "script/interpreter.h"
#include "script/messages.h"

namespace fw {

Reporter ScriptRunner::reporter() const {
    return Reporter{host, session};
}

ScriptRunner::~ScriptRunner() { DestroyRunner(*this); }

bool ReadScriptFile(ScriptRunner& runner, const std::string& name) {
    Reporter rep = runner.reporter();
    // Only a regular file is a script (a folder opens on Linux but has no text).
    std::error_code typeError;
    bool regular = std::filesystem::is_regular_file(name, typeError);
    std::FILE* f = regular ? std::fopen(name.c_str(), "rb") : nullptr;
    if (!f) {
        rep.message(Format("Cannot open file %s!", name.c_str()), "Fluxwise", Icon::Error, Buttons::Ok);
        return false;
    }
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(name, ec);
    runner.filePath = ec ? name : full.lexically_normal().string();
    runner.fileName = name;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    long size = ok ? std::ftell(f) : -1;
    if (!ok || size < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        rep.message(Format("Cannot get size of file %s!", runner.filePath.c_str()), "Fluxwise", Icon::Error,
                    Buttons::Ok);
        return false;
    }
    std::string text(static_cast<size_t>(size), '\0');
    size_t got = size > 0 ? std::fread(text.data(), 1, text.size(), f) : 0;
    std::fclose(f);
    text.resize(got);
    // The text ends at its first zero byte, as a zero-terminated buffer would.
    if (size_t zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
    runner.text = std::move(text);
    return true;
}

bool CompileRunner(ScriptRunner& runner) {
    CompileWatch watch;
    watch.currentLine = &runner.compileLine;
    runner.compileLine = 0;
    runner.phase = ScriptPhase::Compiling;
    bool ok = CompileScript(runner.text ? &*runner.text : nullptr, runner.program, runner.reporter(), &watch);
    runner.phase = ScriptPhase::Idle;
    return ok;
}

std::vector<SourcePosition> ScriptWhere(const ScriptRunner& runner) {
    std::vector<const ScriptRunner*> chain;
    for (const ScriptRunner* r = &runner; r; r = r->child) chain.push_back(r);
    std::vector<SourcePosition> where;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const ScriptRunner& r = **it;
        ScriptPhase phase = r.phase.load();
        if (phase == ScriptPhase::Compiling) {
            where.push_back({r.fileName, r.compileLine});
        } else if (phase == ScriptPhase::Running && r.currentInstruction && !r.program.instructions.empty()) {
            size_t pc = std::min(*r.currentInstruction, r.program.instructions.size() - 1);
            where.push_back({r.fileName, r.program.instructions[pc].line});
        }
    }
    return where;
}

namespace {

void PostStatus(ScriptRunner& r, const char* format) {
    r.statusText = Format(format, r.sessionNumber);
    r.reporter().status(0, r.statusText);
}

void Worker(ScriptRunner* r) {
    PostStatus(*r, "Session %d; Script: Started");
    RunProgram(*r);
    r->running = false;
    r->paused = false;
    if (r->exitCode >= 0) PostStatus(*r, "Session %d; Script: Finished");
    r->workerAlive = false;
}

} // namespace

bool StartScript(ScriptRunner& r) {
    if (r.running) return false;
    // A thread that lives on (a stopped run still finishing its instruction) still reads the program:
    // refuse before compiling over it.
    if (r.workerAlive) return false;
    if (!CompileRunner(r)) return false;
    if (r.worker.joinable()) r.worker.join(); // the last thread has ended: release it
    r.exitCode = 1;
    r.workerAlive = true;
    // Set here rather than by the worker, so that a Stop right after Run is never undone.
    r.running = true;
    r.worker = std::thread(Worker, &r);
    return true;
}

void WaitForScript(ScriptRunner& r) {
    if (r.worker.joinable() && r.worker.get_id() != std::this_thread::get_id()) r.worker.join();
}

void PauseScript(ScriptRunner& r) {
    if (!r.running) return;
    // The worker tests the flag after every instruction; a paused run sleeps until it is cleared.
    r.paused = !r.paused;
}

void StopScript(ScriptRunner& r) {
    if (!r.running && !r.workerAlive) return;
    r.paused = false;
    r.running = false;
}

bool CloseResultFile(ScriptRunner& r) {
    if (!r.resultFile.open()) return true;
    errno = 0;
    bool failed = std::fclose(r.resultFile.file) != 0;
    int err = errno;
    std::string name = r.resultFile.name;
    r.resultFile = ResultFile();
    if (!failed) return true;
    r.root().resultFileFailed = true;
    return AskToContinue(r.reporter(), Format("Cannot close file '%s': %s", name.c_str(), std::strerror(err)));
}

void DestroyRunner(ScriptRunner& r) {
    WaitForScript(r);
    if (r.worker.joinable()) r.worker.detach(); // only when destroyed from its own thread
    r.variables.clear();
    r.program.labels.clear();
    r.program.instructions.clear();
    r.text.reset();
    // A result file left open would lose what is still buffered: close it.
    if (r.resultFile.open()) CloseResultFile(r);
}

} // namespace fw
