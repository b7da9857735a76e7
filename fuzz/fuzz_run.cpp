// Fuzz target: compile and run a script on a recording host with an instruction budget, so that a
// script that loops forever ends. Runs in a folder of its own; scripts that open result files are
// skipped so that the fuzzer writes nothing. Each value may hold 64 KiB, which keeps a budget's
// worth of copies within the fuzzer's memory limit.
#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "host/recording_host.h"
#include "script/interpreter.h"
#include "script/runner.h"
#include "script/value.h"
#include "session/session.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("fluxwise_fuzz_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    if (chdir(dir.c_str()) != 0) return 1;
    fw::SetScriptMemoryLimit(64 << 10);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find("FileOpen") != std::string::npos) return -1; // no writing to files
    fw::RecordingHost host;
    fw::Session session(host);
    fw::ScriptRunner& runner = *session.runner;
    runner.text = text;
    runner.haltResumesAtOnce = true;
    runner.instructionLimit = 10000;
    if (!fw::CompileRunner(runner)) return 0;
    runner.running = true;
    fw::RunProgram(runner);
    runner.running = false;
    return 0;
}
