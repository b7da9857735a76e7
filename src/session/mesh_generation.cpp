// StartMeshGeneration.
#include "session/mesh_generation.h"

#include "host/host.h"
#include "mesh/insertion.h"
#include "script/runner.h"
#include "session/session.h"

namespace fw {

// Begins meshing for the Session: it posts the status text, builds the air box and then sets
// meshStarted, which MeshSolve tests before calling here.
bool StartMeshGeneration(ScriptRunner& runner) {
    Session& session = *runner.session;
    // Zero means unset, so an earlier start time is kept.
    if (runner.session->meshStartTick == 0) runner.session->meshStartTick = session.host->ticks();
    runner.statusText = Format("Session %d; Script: Mesh Build Started...", session.number);
    runner.reporter().status(0, runner.statusText);
    Mesh& mesh = *session.mesh;
    mesh.progressTarget = true;
    BuildAirBox(mesh);
    runner.session->meshStarted = true;
    return true;
}

} // namespace fw
