// BuildMesh: the stages of the mesh build, their status texts and output lines, in their order.
#include "mesh/mesh_build.h"

#include <algorithm>
#include <cmath>

#include "common/memory_limit.h"
#include "mesh/grading.h"
#include "mesh/mesh_bounds.h"
#include "mesh/painting.h"
#include "mesh/quality_pass.h"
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

// Times the walk below handles one Patch before it leaves the Patch as it is; no device of the examples
// or the tests needs more than ATTEMPTS.
constexpr int kPatchAttempts = 8;
// Passes of each refinement stage; the examples and the tests need at most PASSES.
constexpr int kRefinementPasses = 50;

// The walk over the Patches still incomplete after the first refinement. After a handled Patch the walk
// goes back to the first Patch and then on by one, so it goes on with the second Patch; a Patch after the
// first that stays incomplete is handled again until it is complete, until it has been handled
// kPatchAttempts times (one warning line) or until continueFlag is cleared. Its two lines are written
// the first time; the repeats are counted.
void RecoverIncompletePatches(Mesh& mesh) {
    std::vector<int> attempts(mesh.patches.size(), 0);
    for (std::size_t i = 0; i < mesh.patches.size(); ++i) {
        Patch& patch = mesh.patches[i];
        if (!patch.complete && attempts[i] < kPatchAttempts && MeshMayGrow(mesh)) {
            RepeatedWarning(mesh, Format("Mesh --> Warning: Patch %d is incomplete (MESH)", patch.id));
            PopulatePatch(mesh, patch);
            RecoverPatch(mesh, patch);
            RefineQueue(mesh);
            if (attempts[i] == 0) mesh.reporter.line("Mesh --> ... Patch recovered (MESH)");
            UpdatePatchCompleteness(mesh);
            if (++attempts[i] == kPatchAttempts && !patch.complete)
                BoundWarning(mesh, "Recovery of an incomplete Patch", patch.id);
            i = 0;
        }
        if (!mesh.continueFlag) break;
    }
    FlushRepeatedWarnings(mesh);
}

// The refinement stages' pass loop: while the script runs and the pass queues elements, the stage text,
// a refinement run and then the step after it; at kRefinementPasses passes one warning line.
template <class Pass, class After>
void RefinementPasses(ScriptRunner& r, Mesh& mesh, const char* stage, Pass&& pass, After&& after) {
    for (int n = 0; ScriptRunning(r) && MeshMayGrow(mesh) && pass(); ++n) {
        if (n == kRefinementPasses) {
            int id = 0;
            for (int s : mesh.splitIDs) id = std::max(id, s);
            BoundWarning(mesh, stage, id);
            mesh.elementQueue.clear();
            mesh.elements.forEach([&](ElementId e) { mesh.elements[e].queueNode = kNull; });
            break;
        }
        Stage(r, Format("Session %d; Script: Mesh %s (Pass %d)...", r.session->number, stage, n));
        RefineQueue(mesh);
        after();
    }
    FlushRepeatedWarnings(mesh);
}

// Estimates the finished mesh before the build grows it: a mesh that would not fit in the memory this
// process may use stops the build with a message that names the option to change; otherwise the
// estimate bounds the growth (well above what any device the estimate describes comes to).
bool CheckEstimate(Mesh& mesh, const MaterialLibrary& library) {
    const double estimate = EstimateElementCount(mesh, [&](int material) {
        const Material* m = library.at(material);
        return m ? m->breakFraction : 1.0;
    });
    const std::size_t bytes = ProcessMemoryLimit();
    const double limit = bytes > 0 ? static_cast<double>(bytes) : 1e300; // 0: not known
    const double needed = estimate * kBytesPerElement;
    if (needed > 0.8 * limit) {
        FatalMeshingError(
            mesh, Format("Mesh generation: the mesh would have about %.3g million elements and need about "
                         "%.1f GB, more than the %.1f GB this process may use; raise MESH_VOLUME_BOUND "
                         "(now %g)%s",
                         estimate * 1e-6, needed * 1e-9, limit * 1e-9, mesh.volumeBound * 1e-12,
                         GradingOn(mesh) ? Format(" or the MESH_GRADING size (now %g)", mesh.grading.x).c_str()
                                         : ""));
        return false;
    }
    // Ten times the estimate, and never more than the memory allows.
    const double bound = std::min(std::max(10.0 * estimate, 200000.0), 0.8 * limit / kBytesPerElement);
    mesh.elementLimit = static_cast<std::int32_t>(std::min(bound, 2.0e9));
    return true;
}

} // namespace

std::string_view MeshOptionsError(const Mesh& mesh) {
    if (mesh.meshSize.x == 0.0 && mesh.meshSize.y == 0.0 && mesh.meshSize.z == 0.0)
        return "Mesh generation: Air box size is set to zero";
    if (mesh.angleRatio == 0.0) return "Mesh generation: Mesh angle ratio is set to zero";
    if (mesh.volumeBound == 0.0) return "Mesh generation: Mesh minimum element size is set to zero";
    // Values that cannot make a mesh: a flat or inside-out air box, a volume bound that no element of
    // the air box exceeds (nothing would be refined for volume), and an angle ratio that the refinement
    // never reaches (it inserts points until the memory runs out; 1.1 does, 1.15 and above end).
    const Vec3& box = mesh.meshSize;
    if (!(box.x > 0.0 && box.y > 0.0 && box.z > 0.0) || !std::isfinite(box.x + box.y + box.z))
        return "Mesh generation: MESH_SIZE needs three positive half-extents";
    if (!(mesh.volumeBound > 0.0) || !std::isfinite(mesh.volumeBound))
        return "Mesh generation: MESH_VOLUME_BOUND must be a positive number";
    const double boxVolume = 8.0 * box.x * box.y * box.z * MeshScale * MeshScale * MeshScale;
    if (mesh.volumeBound >= boxVolume)
        return "Mesh generation: MESH_VOLUME_BOUND is not smaller than the air box (MESH_SIZE)";
    if (!(mesh.angleRatio >= kLowestAngleRatio))
        return "Mesh generation: MESH_ANGLE_RATIO below 1.2 is not reached by the refinement";
    if (const std::string_view e = GradingOptionError(mesh); !e.empty()) return e;
    return DihedralOptionError(mesh);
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

namespace {

// A build that stopped at its growth bound and left the mesh unsound (a structure surface not recovered,
// or elements without volume) cannot be solved: the mesh is marked failed, with the reason, rather than
// handed on as if it were right.
void RefuseUnfinishedMesh(Mesh& mesh) {
    if (!mesh.growthStopped || mesh.failed) return;
    int incomplete = 0;
    for (const Patch& p : mesh.patches) incomplete += !p.complete;
    // Flat: six times the volume below 1e-9 of the cube of the longest edge (a regular element has 0.7).
    int flat = 0;
    mesh.elements.forEach([&](ElementId e) {
        const Tetrahedron& t = mesh.elements[e];
        double longest2 = 0.0;
        for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j)
                longest2 = std::max(longest2, LengthSquared(VertexPosition(mesh, t.v[i]) - VertexPosition(mesh, t.v[j])));
        flat += t.determinant <= 1e-9 * longest2 * std::sqrt(longest2);
    });
    if (incomplete == 0 && flat == 0) return;
    FatalMeshingError(mesh, Format("Mesh generation: the mesh stopped at its bound of %d elements with %d "
                                   "incomplete Patches and %d flat elements, and cannot be "
                                   "solved; give the device's closest features more room or raise "
                                   "MESH_VOLUME_BOUND",
                                   mesh.elementLimit, incomplete, flat));
}

} // namespace

void BuildMesh(ScriptRunner& r) {
    Session& session = *r.session;
    Mesh& mesh = *session.mesh;
    const MaterialLibrary& library = session.solver->materials;

    mesh.growthStopped = false;
    mesh.repeatedWarnings.clear();
    CheckEstimate(mesh, library);

    Stage(r, SessionText(r, "Session %d; Script: Mesh Patching..."));
    RecoverBoundary(mesh);
    FlushRepeatedWarnings(mesh);

    Stage(r, SessionText(r, "Session %d; Script: Mesh Building..."));
    RefineQueue(mesh);
    FlushRepeatedWarnings(mesh);
    UpdatePatchCompleteness(mesh);
    RecoverIncompletePatches(mesh);

    if (mesh.continueFlag) {
        RefinementPasses(
            r, mesh, "Anisotropic Refinement", [&] { return AnisotropicPass(mesh); }, [] {});
        if (mesh.continueFlag) PaintMesh(mesh, library, false);
    }

    if (mesh.continueFlag) {
        auto breakFraction = [&](ElementId e, double& fraction) {
            const Material* m = RecordMaterial(mesh, library, e);
            if (!m) return false;
            fraction = m->breakFraction;
            return true;
        };
        RefinementPasses(
            r, mesh, "Material Refinement", [&] { return MaterialPass(mesh, breakFraction); },
            [&] { PaintMesh(mesh, library, false); });
    }

    if (mesh.continueFlag) {
        RefinementPasses(
            r, mesh, "Removing Slivers", [&] { return SliverPass(mesh); }, [] {});
        DihedralPasses dihedral;
        if (mesh.minDihedral > 0.0)
            RefinementPasses(
                r, mesh, "Raising Dihedral Angles", [&] { return DihedralPass(mesh, dihedral); }, [] {});
        if (mesh.continueFlag) ReportLowDihedrals(mesh);
        if (mesh.continueFlag) PaintMesh(mesh, library, true);
    }

    // A refinement point can still land where it takes a recovered face apart (thin plates, where the
    // two sides of the structure are close): those Patches are recovered once more and the mesh painted
    // anew, rather than painted through the hole.
    UpdatePatchCompleteness(mesh);
    if (mesh.continueFlag && std::any_of(mesh.patches.begin(), mesh.patches.end(),
                                         [](const Patch& p) { return !p.complete; })) {
        RecoverIncompletePatches(mesh);
        if (mesh.continueFlag) {
            RefinementPasses(
                r, mesh, "Removing Slivers", [&] { return SliverPass(mesh); }, [] {});
            if (mesh.continueFlag) PaintMesh(mesh, library, true);
        }
    }

    Stage(r, SessionText(r, "Session %d; Script: Mesh Checking Integrity..."));
    UpdatePatchCompleteness(mesh);
    for (const Patch& p : mesh.patches)
        if (!p.complete) mesh.reporter.line(Format("Mesh --> Warning: Patch %d is incomplete", p.id));

    for (Patch& p : mesh.patches) {
        p.candidates.clear();
        p.candidates.shrink_to_fit();
    }
    RefuseUnfinishedMesh(mesh);

    const std::uint32_t now = session.host->ticks();
    r.reporter().status(2, Format("Time: %.2fs; Vertices: %d; Elements: %d", (now - r.meshStartTick) * 0.001,
                                  static_cast<int>(mesh.vertices.size()), mesh.elements.size()));
    r.meshStartTick = 0;
    r.meshBuilt = true;
}

} // namespace fw
