// Session: one open project. It owns everything a script builds and computes.
#pragma once

#include <memory>

#include "fem/fem_mesh.h"
#include "host/host.h"
#include "render/render_settings.h"
#include "script/runner.h"
#include "session/fem_solver.h"

namespace fw {

struct Session {
    int number;   // 1 for the first Session of the process, one more for each later one; never reused
    Host* host;   // how the Session's output, boxes and status texts are shown
    std::unique_ptr<GlView> view;
    std::unique_ptr<FemSolver> solver;
    std::unique_ptr<FemMesh> mesh;
    std::unique_ptr<ScriptRunner> runner;
    // The mesh's lifecycle in the Session (a nested script shares it with its caller): generation started,
    // the mesh built, a MeshSolve run, and the tick at which generation started (0: not yet).
    bool meshStarted = false;
    bool meshBuilt = false;
    bool solved = false;
    std::uint32_t meshStartTick = 0;

    explicit Session(Host& host);
    // Stops the script, waits for its thread, then destroys the runner, the view, the solver and the mesh.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Reporter reporter() { return Reporter{host, this}; }
};

// The Stop command: ends the running script after its current instruction and breaks off mesh
// generation and the solution.
void StopSession(Session& session);

std::span<const BuiltinEntry> SessionBuiltins();

} // namespace fw
