// The checked stdout writer of the command line.
#include "cli/checked_stdout.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace fw {
namespace {

std::mutex gMutex; // one writer at a time: the worker's output lines, the main thread's listings
std::atomic<bool> gFailed{false};

// Reports the failure once, with the system's reason; stdout writes nothing from here on.
bool FailLocked(int err) {
    if (!gFailed.exchange(true))
        std::fprintf(stderr, "fluxwise: cannot write to stdout: %s\n", std::strerror(err ? err : EIO));
    std::fflush(stderr);
    return false;
}

bool WriteLocked(std::string_view text) {
    if (gFailed) return false;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::ferror(stdout))
        return FailLocked(errno);
    return true;
}

bool FlushLocked() {
    if (gFailed) return false;
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) return FailLocked(errno);
    return true;
}

} // namespace

bool StdoutWrite(std::string_view text) {
    std::lock_guard lock(gMutex);
    return WriteLocked(text);
}

bool StdoutLine(std::string_view text) {
    std::lock_guard lock(gMutex);
    return WriteLocked(text) && WriteLocked("\n") && FlushLocked();
}

bool StdoutFlush() {
    std::lock_guard lock(gMutex);
    return FlushLocked();
}

bool StdoutFailed() {
    return gFailed;
}

} // namespace fw
