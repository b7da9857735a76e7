// ScriptRunner: reading script text and compiling it.
#include "script/runner.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "script/compiler.h"
#include "session/session.h"

namespace fw {

Reporter ScriptRunner::reporter() const { return Reporter{session ? session->host : nullptr, session}; }

bool ReadScriptFile(ScriptRunner& runner, const std::string& name) {
    Reporter rep = runner.reporter();
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) {
        rep.message(Format("Cannot open file %s!", name.c_str()), "Fluxwise", Icon::Error, Buttons::Ok);
        return false;
    }
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(name, ec);
    runner.filePath = ec ? name : full.lexically_normal().string();
    std::string text;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    long size = ok ? std::ftell(f) : -1;
    if (!ok || size < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        rep.message(Format("Cannot get size of file %s!", runner.filePath.c_str()), "Fluxwise", Icon::Error,
                    Buttons::Ok);
        return false;
    }
    text.resize(static_cast<size_t>(size));
    size_t got = size > 0 ? std::fread(text.data(), 1, text.size(), f) : 0;
    std::fclose(f);
    text.resize(got);
    // The text ends at its first zero byte, as a zero-terminated buffer would.
    if (size_t zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
    runner.text = std::move(text);
    return true;
}

bool CompileRunner(ScriptRunner& runner) {
    return CompileScript(runner.text ? &*runner.text : nullptr, runner.program, runner.reporter());
}

} // namespace fw
