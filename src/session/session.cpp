// Session creation and destruction.
#include "session/session.h"

#include <atomic>

namespace fw {

namespace {
std::atomic<int> gSessionCounter{0}; // numbers are never reused within a process
}

Session::Session(Host& h) : number(++gSessionCounter), host(&h), runner(std::make_unique<ScriptRunner>(this)) {}

Session::~Session() {
    if (runner) {
        runner->running = false;
        runner->paused = false;
    }
}

} // namespace fw
