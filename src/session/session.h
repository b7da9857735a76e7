// Session: one open project. It owns everything a script builds and computes.
#pragma once

#include <memory>

#include "host/host.h"
#include "script/runner.h"

namespace fw {

struct Session {
    int number;   // 1 for the first Session of the process, one more for each later one
    Host* host;   // how the Session's output, boxes and status texts are shown
    std::unique_ptr<ScriptRunner> runner;

    explicit Session(Host& host);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Reporter reporter() { return Reporter{host, this}; }
};

} // namespace fw
