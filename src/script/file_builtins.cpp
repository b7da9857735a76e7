// Result-file built-ins. A failed open, write or close asks "Continue Execution?" and names the file
// and the system's reason, so that results are never lost in silence.
#include "script/file_builtins.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "host/host.h"
#include "script/runner.h"
#include "script/text_forms.h"

namespace fw {
namespace {

std::uint32_t NowTicks() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Modes of the standard stream library: r, w or a, then any of +, b and t.
bool ValidMode(const std::string& mode) {
    if (mode.empty() || !std::strchr("rwa", mode[0])) return false;
    for (size_t i = 1; i < mode.size(); ++i)
        if (!std::strchr("+bt", mode[i])) return false;
    return true;
}

// After a failed write the file is closed: later writes go nowhere, as without a file.
bool WriteFailed(BuiltinCall& c, int err) {
    std::string name = c.runner.resultFile.name;
    std::fclose(c.runner.resultFile.file);
    c.runner.resultFile = ResultFile();
    c.runner.root().resultFileFailed = true;
    return c.warning(Format("Cannot write to file '%s': %s", name.c_str(), std::strerror(err)));
}

// Writes text to the result file. Every line end, and any write a second after the last flush, hands
// the buffer to the system, so that a kill loses at most the line in progress or the last second.
bool Write(BuiltinCall& c, const std::string& text, bool lineEnd) {
    ResultFile& f = c.runner.resultFile;
    if (!f.open() || text.empty()) return true;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), f.file) != text.size() || std::ferror(f.file))
        return WriteFailed(c, errno ? errno : EIO);
    const std::uint32_t now = NowTicks();
    if (!lineEnd && now - f.lastFlush < 1000) return true;
    f.lastFlush = now;
    errno = 0;
    if (std::fflush(f.file) != 0) return WriteFailed(c, errno ? errno : EIO);
    return true;
}

bool FileOpen(BuiltinCall& c) {
    if (c.depth() < 1) return c.error("Trying to call 'OpenFile' with less than one operand");
    std::optional<ScriptValue> name = c.pop(), options = c.pop();
    if (name && name->type != ValueType::String)
        return c.error("Cannot convert param1 ('Filename') in 'OpenFile' to data type");
    if (options && options->type != ValueType::String)
        return c.error("Cannot convert param1 ('WriteOptions') in 'OpenFile' to data type");
    // Without WriteOptions the file is opened for writing.
    std::string mode = options ? options->text : "w";
    if (mode == "r") {
        c.reporter().message("Illegal file writing options", "COM Error", Icon::Warning, Buttons::Ok);
        return false;
    }
    // A file still open would become unreachable with its buffer unwritten: close it first.
    if (!CloseResultFile(c.runner)) return false;
    const std::string& path = name->text;
    if (!ValidMode(mode)) {
        c.runner.root().resultFileFailed = true;
        return c.warning(Format("Cannot open file '%s' with the mode '%s': not a file mode", path.c_str(),
                                mode.c_str()));
    }
    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), mode.c_str());
    if (!f) {
        const int err = errno;
        c.runner.root().resultFileFailed = true;
        return c.warning(Format("Cannot open file '%s': %s", path.c_str(), std::strerror(err)));
    }
    c.runner.resultFile = ResultFile{f, path, NowTicks()};
    return true;
}

bool FileWrite(BuiltinCall& c) {
    if (c.depth() < 1) return c.error("Trying to call 'WriteFile' with less than one operand");
    ScriptValue v = *c.pop();
    return Write(c, FileForm(v), false);
}

bool FileNewLine(BuiltinCall& c) {
    return Write(c, "\n", true);
}

bool FileClose(BuiltinCall& c) { return CloseResultFile(c.runner); }

const BuiltinEntry kEntries[] = {
    {"FileOpen", FileOpen},
    {"FileClose", FileClose},
    {"FileWrite", FileWrite},
    {"FileNewLine", FileNewLine},
};

} // namespace

std::span<const BuiltinEntry> FileBuiltins() { return kEntries; }

} // namespace fw
