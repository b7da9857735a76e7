// MeshBuild and MeshCheck.
#include "session/build_builtins.h"

#include "fem/solver_records.h"
#include "mesh/contacts.h"
#include "mesh/mesh_build.h"
#include "script/builtin_frame.h"
#include "script/runner.h"
#include "session/mesh_generation.h"
#include "session/session.h"

namespace fw {

namespace {

bool MeshBuild(BuiltinCall& c) {
    ScriptRunner& r = c.runner;
    if (!r.session->meshStarted) StartMeshGeneration(r);
    // A second build would rebuild nothing: Yes goes on with the mesh as it is.
    if (r.session->meshBuilt) return c.warning("Cannot call MeshBuild; mesh already constructed");
    const std::string_view problem = MeshOptionsError(*c.session().mesh);
    if (!problem.empty()) return c.error(problem);
    std::string failed;
    if (!FlushStructures(*c.session().mesh, &failed)) {
        if (failed == "CreateQuad") return c.error("Mesh build failed in 'Create_Quad'");
        if (failed == "CreateCylinder") return c.error("Mesh build failed in 'Create_Cylinder'");
        return c.error("Mesh build failed in '" + (failed.empty() ? std::string("CreatePatch") : failed) +
                       "'");
    }
    Session& session = c.session();
    MeshBuildControl control;
    control.running = [&r] { return r.running && r.root().running; };
    // Each stage text goes to status part 0 through the runner's one text buffer.
    control.stage = [&r, &session](const std::string& text) {
        r.statusText = Format("Session %d; Script: ", session.number) + text;
        r.reporter().status(0, r.statusText);
    };
    FemMesh& mesh = *session.mesh;
    const MaterialLibrary& library = session.solver->materials;
    control.paint = [&](bool resetRegions) { PaintMesh(mesh, library, resetRegions); };
    control.elementMaterial = [&](ElementId e) { return RecordMaterial(mesh, library, e); };
    BuildMesh(mesh, library, control);
    // The timing line; then the mesh counts as built.
    const std::uint32_t now = session.host->ticks();
    r.reporter().status(
        2, Format("Time: %.2fs; Vertices: %d; Elements: %d", (now - r.session->meshStartTick) * 0.001,
                  static_cast<int>(session.mesh->vertices.size()), session.mesh->elements.size()));
    r.session->meshStartTick = 0;
    r.session->meshBuilt = true;
    // The build went through its last stages, but a fatal mesher error leaves nothing to go on with.
    const std::string_view failure = MeshFailure(*c.session().mesh);
    if (!failure.empty()) return c.error(failure);
    return true;
}

bool MeshCheck(BuiltinCall& c) {
    ScriptRunner& r = c.runner;
    if (!r.session->meshStarted) StartMeshGeneration(r);
    int incomplete = 0;
    if (r.session->meshBuilt) {
        r.statusText = Format("Session %d; Script: Mesh Checking Integrity...", c.session().number);
        c.status(0, r.statusText);
        incomplete = CountIncompletePatches(*c.session().mesh);
    } else if (!c.warning("Cannot call MeshCheck; mesh not constructed")) {
        return false;
    }
    c.push(ScriptValue::MakeFloat("STACKD", incomplete));
    return true;
}

const BuiltinEntry kEntries[] = {
    {"MeshBuild", MeshBuild},
    {"MeshCheck", MeshCheck},
};

} // namespace

std::span<const BuiltinEntry> BuildBuiltins() {
    return kEntries;
}

} // namespace fw
