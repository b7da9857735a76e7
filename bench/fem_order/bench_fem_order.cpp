// bench_fem_order: a 10 cm cube magnet (1 T along z) in an air box (--box half-side, 0.5 unless given),
// meshed through a Session's MeshBuild (MESH_VOLUME_BOUND V, MESH_ANISOTROPIC_CONSTANT C with power 2,
// MESH_ANGLE_RATIO 2), solved once with linear elements (the solve driver, field read as GetField reads it:
// the vertex-averaged B interpolated) or with quadratic elements (the element's own linear B at the point),
// and compared with the closed form at reference points at least 1 mm from the magnet's faces.
//
//   bench_fem_order --order 1|2 --volume V [--anisotropic C] [--threads N] [--convergence TOL]
//                   [--preconditioner ic|amg|auto] [--box HALF_SIDE] [--points]
//
// Prints one line: order= elements= vertices= unknowns= worst_error= mesh_s= solve_s= iterations=
// peak_mb= (the process's resident peak) solve_peak_mb= (its growth during the solve) magnet_volume= (the
// painted magnet's, 0.001 when the build is right); with --points, the
// field and error at every point first. One configuration per process, so that the peaks are its own.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../common/bench_session.h"
#include "support/fem_meshes.h"
#include "support/field_references.h"
#include "fem/quadratic_solve.h"
#include "fem/solve_driver.h"
#include "linalg/worker_pool.h"
#include "host/host.h"
#include "linalg/amg.h"
#include "script/interpreter.h"
#include "script/runner.h"
#include "session/session.h"

namespace {

using namespace fw;
using bench::Now;
using bench::StatusKb;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "bench_fem_order: %s\n", what.c_str());
    std::exit(2);
}

// Points at least 1 mm from the faces of the cube of half-side 0.05: the axis through the pole faces,
// inside and out, the mid-plane, and points off the axes near an edge and a corner. None is further
// than 0.09 from the centre. The air box's images (A = 0 on its sides) still shift the weaker fields
// here by up to about 1 % with the box at 0.5 (about 2 % at 0.15 from the centre); with --box 1 they
// shift them by about 0.1 %.
std::vector<Vec3> ReferencePoints() {
    std::vector<Vec3> p;
    for (double z : {0.0, 0.025, 0.045, 0.049, 0.051, 0.055, 0.07}) p.push_back({0, 0, z});
    for (double x : {0.03, 0.049, 0.051, 0.07}) p.push_back({x, 0, 0});
    for (Vec3 x : {Vec3(0.02, 0.02, 0.03), Vec3(0.03, 0, -0.02), Vec3(0.065, 0.03, 0.02),
                   Vec3(0.03, 0.03, 0.07), Vec3(0.04, 0.04, 0.04), Vec3(0.06, 0, 0.06)})
        p.push_back(x);
    return p;
}

} // namespace

int main(int argc, char** argv) {
    int order = 1, threads = 0;
    double volume = 0, anisotropic = 0.01;
    bool printPoints = false;
    double convergence = 0; // 0: the Session's setting
    int preconditioner = kCholeskyPreconditioner;
    double box = 0.5; // the air box's half-side
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) Fail("missing value after " + a);
            return argv[++i];
        };
        if (a == "--order")
            order = std::atoi(next().c_str());
        else if (a == "--volume")
            volume = std::atof(next().c_str());
        else if (a == "--anisotropic")
            anisotropic = std::atof(next().c_str());
        else if (a == "--threads")
            threads = std::atoi(next().c_str());
        else if (a == "--points")
            printPoints = true;
        else if (a == "--convergence")
            convergence = std::atof(next().c_str());
        else if (a == "--box")
            box = std::atof(next().c_str());
        else if (a == "--preconditioner") {
            if (!ParsePreconditionerName(next(), preconditioner)) Fail("--preconditioner ic, amg or auto");
        } else
            Fail("unknown option " + a);
    }
    if (order != 1 && order != 2) Fail("--order 1 or 2");
    if (!(volume > 0)) Fail("--volume V (script units^3) is needed");

    bench::QuietHost host;
    Session session(host);
    char script[1024];
    std::snprintf(
        script, sizeof script,
        "AddMaterial(\"Air\", 1, [0,0,0], [0,0,0], [0,0,0]);"
        "AddMaterial(\"Magnet\", 1, [0,0,0], [0,0,1], [1,0,0]);"
        "SetGlobal(\"MESH_SIZE\", [%.6f,%.6f,%.6f]); SetGlobal(\"MESH_VOLUME_BOUND\", %.12f);"
        "SetGlobal(\"MESH_ANISOTROPIC_CONSTANT\", %.12f); SetGlobal(\"MESH_ANISOTROPIC_POWER\", 2);"
        "SetGlobal(\"MESH_ANGLE_RATIO\", 2);"
        "CreateQuad(1, [-0.05,-0.05,-0.05], [0.05,-0.05,-0.05], [-0.05,0.05,-0.05], [0.05,0.05,-0.05],"
        " [-0.05,-0.05,0.05], [0.05,-0.05,0.05], [-0.05,0.05,0.05], [0.05,0.05,0.05], 1);"
        "MeshBuild();",
        box, box, box, volume, anisotropic);
    double t = Now();
    if (!bench::RunScript(session, script)) Fail("the device script did not run");
    const double meshSeconds = Now() - t;
    FemMesh& mesh = *session.mesh;
    std::vector<FemMaterial> library;
    for (const Material& m : session.solver->materials.materials) library.push_back({m.mu, m.j, m.m});

    SolveSettings settings;
    settings.threads = threads;
    settings.preconditioner = preconditioner;
    settings.convergence = convergence > 0 ? convergence : session.solver->convergence;
    settings.order = order;
    std::atomic<bool> flag{true};
    SolveStats st;
    QuadraticSolution sol;
    const long rssBefore = StatusKb("VmRSS:");
    bench::ResetPeak();
    t = Now();
    const bool ok = SolveDriver(mesh, library, settings, flag, Reporter{}, &st, &sol);
    const double solveSeconds = Now() - t;
    const long solvePeakKb = StatusKb("VmHWM:") - rssBefore;
    if (!ok) Fail("the solve did not complete");

    double worst = 0;
    for (const Vec3& x : ReferencePoints()) {
        const Vec3 B = order == 1 ? test::FieldAt(mesh, x) : QuadraticFieldAtPoint(mesh, sol, x);
        const Vec3 ref = test::CubeMagnetField(0.05, Vec3(0, 0, 1), x);
        const double e = Length(B - ref) / Length(ref);
        worst = std::max(worst, e);
        if (printPoints)
            std::printf("at=(%g,%g,%g) B=(%.5f,%.5f,%.5f) reference=(%.5f,%.5f,%.5f) error=%.2f%%\n", x.x,
                        x.y, x.z, B.x, B.y, B.z, ref.x, ref.y, ref.z, 100 * e);
    }
    // The painted magnet's volume (script units^3; the cube's is 0.001): a check of the mesh build.
    double magnetVolume = 0;
    mesh.elements.forEach([&](ElementId e) {
        if (mesh.elements[e].region == 1) magnetVolume += mesh.elements[e].determinant / 6 * 1e-12;
    });
    const int iterations = std::max({st.iterations[0], st.iterations[1], st.iterations[2]});
    std::printf(
        "order=%d volume=%g anisotropic=%g elements=%zu vertices=%zu unknowns=%u worst_error=%.2f%% "
        "mesh_s=%.2f solve_s=%.2f iterations=%d preconditioner=%d threads=%d peak_mb=%.0f solve_peak_mb=%.0f "
        "magnet_volume=%.6g\n",
        order, volume, anisotropic, static_cast<std::size_t>(mesh.elements.size()), mesh.vertices.size(),
        st.vertices, 100 * worst, meshSeconds, solveSeconds, iterations, st.preconditionerUsed,
        ResolveThreadCount(threads), StatusKb("VmHWM:") / 1024.0, solvePeakKb / 1024.0, magnetVolume);
    std::printf("  prepare_s=%.2f assembly_s=%.2f preconditioner_s=%.2f forcing_s=%.2f cg_s=%.2f b_s=%.2f\n",
                st.prepareSeconds, st.assemblySeconds, st.preconditionerSeconds, st.forcingSeconds,
                st.solveSeconds, st.bSeconds);
    return 0;
}
