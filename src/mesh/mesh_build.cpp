// BuildMesh: the stages of the mesh build, their status texts and output lines, in their order.
#include "mesh/mesh_build.h"

#include "mesh/painting.h"
#include "mesh/recovery.h"
#include "mesh/refinement.h"
#include "mesh/solver_records.h"
#include "script/runner.h"
#include "session/fem_solver.h"
#include "session/session.h"

namespace fw {

namespace {

// A stage text of the Session to status part 0, through the runner's one text buffer.
void Stage(ScriptRunner& r, const std::string& text) {
    r.statusText = text;
    r.reporter().status(0, r.statusText);
}

std::string SessionText(const ScriptRunner& r, const char* format) {
    return Format(format, r.session->number);
}

bool ScriptRunning(ScriptRunner& r) {
    return r.running && r.root().running;
}

// The walk over the Patches still incomplete after the first refinement. After a handled Patch the walk
// goes back to the first Patch and then on by one, so it goes on with the second Patch; a Patch after the
// first that stays incomplete is handled again until it is complete or continueFlag is cleared.
void RecoverIncompletePatches(Mesh& mesh) {
    for (std::size_t i = 0; i < mesh.patches.size(); ++i) {
        if (!mesh.patches[i].complete) {
            mesh.reporter.line(Format("Mesh --> Warning: Patch %d is incomplete (MESH)", mesh.patches[i].id));
            PopulatePatch(mesh, mesh.patches[i]);
            RecoverPatch(mesh, mesh.patches[i]);
            RefineQueue(mesh);
            mesh.reporter.line("Mesh --> ... Patch recovered (MESH)");
            UpdatePatchCompleteness(mesh);
            i = 0;
        }
        if (!mesh.continueFlag) break;
    }
}

} // namespace

std::string_view MeshOptionsError(const Mesh& mesh) {
    if (mesh.meshSize.x == 0.0 && mesh.meshSize.y == 0.0 && mesh.meshSize.z == 0.0)
        return "Mesh generation: Air box size is set to zero";
    if (mesh.angleRatio == 0.0) return "Mesh generation: Mesh angle ratio is set to zero";
    if (mesh.volumeBound == 0.0) return "Mesh generation: Mesh minimum element size is set to zero";
    return {};
}

void PaintMesh(Mesh& mesh, const MaterialLibrary& library, bool resetRegions) {
    // Every painting makes the records anew, so the store holds exactly one record per live element.
    mesh.solverRecords.clear();
    mesh.elements.forEach([&](ElementId e) { mesh.elements[e].solverRecord = kNull; });
    PaintRegions(mesh, resetRegions,
                 [&](Mesh& m, ElementId e, int region) { CreateSolverRecord(m, library, e, region); });
    RecordsMade(mesh, library);
    mesh.paintingStale = false;
}

int CountIncompletePatches(Mesh& mesh) {
    UpdatePatchCompleteness(mesh);
    int n = 0;
    for (const Patch& p : mesh.patches) n += !p.complete;
    return n;
}

void BuildMesh(ScriptRunner& r) {
    Session& session = *r.session;
    Mesh& mesh = *session.mesh;
    const MaterialLibrary& library = session.solver->materials;

    Stage(r, SessionText(r, "Session %d; Script: Mesh Patching..."));
    RecoverBoundary(mesh);

    Stage(r, SessionText(r, "Session %d; Script: Mesh Building..."));
    RefineQueue(mesh);
    UpdatePatchCompleteness(mesh);
    RecoverIncompletePatches(mesh);

    int pass = 0;
    if (mesh.continueFlag) {
        while (ScriptRunning(r) && AnisotropicPass(mesh)) {
            Stage(r, Format("Session %d; Script: Mesh Anisotropic Refinement (Pass %d)...", session.number,
                            pass));
            ++pass;
            RefineQueue(mesh);
        }
        if (mesh.continueFlag) PaintMesh(mesh, library, false);
    }

    pass = 0;
    if (mesh.continueFlag) {
        auto breakFraction = [&](ElementId e, double& fraction) {
            const Material* m = RecordMaterial(mesh, library, e);
            if (!m) return false;
            fraction = m->breakFraction;
            return true;
        };
        while (ScriptRunning(r) && MaterialPass(mesh, breakFraction)) {
            Stage(r,
                  Format("Session %d; Script: Mesh Material Refinement (Pass %d)...", session.number, pass));
            ++pass;
            RefineQueue(mesh);
            PaintMesh(mesh, library, false);
        }
    }

    pass = 0;
    if (mesh.continueFlag) {
        while (ScriptRunning(r) && SliverPass(mesh)) {
            Stage(r, Format("Session %d; Script: Mesh Removing Slivers (Pass %d)...", session.number, pass));
            ++pass;
            RefineQueue(mesh);
        }
        if (mesh.continueFlag) PaintMesh(mesh, library, true);
    }

    Stage(r, SessionText(r, "Session %d; Script: Mesh Checking Integrity..."));
    UpdatePatchCompleteness(mesh);
    for (const Patch& p : mesh.patches)
        if (!p.complete) mesh.reporter.line(Format("Mesh --> Warning: Patch %d is incomplete", p.id));

    for (Patch& p : mesh.patches) {
        p.candidates.clear();
        p.candidates.shrink_to_fit();
    }

    const std::uint32_t now = session.host->ticks();
    r.reporter().status(2, Format("Time: %.2fs; Vertices: %d; Elements: %d", (now - r.meshStartTick) * 0.001,
                                  static_cast<int>(mesh.vertices.size()), mesh.elements.size()));
    r.meshStartTick = 0;
    r.meshBuilt = true;
}

} // namespace fw
