// bench_fem: one device solved through a Session's MeshSolve, with the time of every stage and the field
// at the device's reference points next to its independent reference; then Eigen's CG with incomplete
// Cholesky on the same assembled matrix and right-hand sides.
//
//   bench_fem --device cube-magnet|cube-magnet-mu10|bar-current|yoke --volume V [--threads N]
//             [--mesh script|grid] [--anisotropic K] [--power P] [--no-peer] [--formulation auto|vector]
//             [--no-reference] [--grading SIZE,RATE] [--min-dihedral D] [--offset X,Y,Z] [--order 1|2]
//             [--preconditioner ic|amg|auto]
//   bench_fem --script FILE --at X,Y,Z [--at ...] [--volume V] [--anisotropic K] [--threads N] [--no-peer]
//             [--formulation auto|vector] [--no-reference] [--order 1|2] [--preconditioner ic|amg|auto]
//
// cube-magnet-mu10 is the cube magnet with recoil permeability 10; yoke a magnet (mu 1.05, 1 T along z,
// 0.06 x 0.06 x 0.02) between two iron pole pieces (mu 1000) of the same footprint and thickness. Their
// reference is an edge-element solve on the same mesh (edge_reference.h), printed beside our value at
// every point (edge= difference=); --formulation vector solves them with the three components of A
// instead of the magnetic scalar potential, for the comparison of time, iterations and memory.
//
// The mesh comes from the device's script (CreateQuad, MeshBuild with MESH_VOLUME_BOUND V and the
// anisotropic refinement MESH_ANISOTROPIC_CONSTANT K, MESH_ANISOTROPIC_POWER P, by default 0.01 and 2,
// which grade the mesh from fine at the device to coarse at the air box; --grading SIZE,RATE grades it
// by the distance from the device's faces instead, MESH_GRADING [SIZE, RATE, 0], and --min-dihedral sets
// MESH_MIN_DIHEDRAL) when those built-ins exist;
// otherwise (or with --mesh grid) from a tensor-product grid whose planes hold the device's faces, of
// spacing h = cbrt(6 V) near the device (six elements of volume h^3/6 per cell). The field at the
// reference points is asked for by the script too (GetField after MeshSolve).
//
// --offset moves the magnet or bar (and its reference points) away from the centre of the air box.
//
// --order 2 sets FEM_ORDER 2 just before MeshSolve: quadratic elements, the field at the points read as
// GetField reads it (the element's own B there); the references and the comparison stay as they are. The
// quadratic solve keeps no assembled system, so it runs without the Eigen peer. --preconditioner sets
// FEM_PRECONDITIONER (the Session's default, incomplete Cholesky, unless given).
//
// --script runs a script file's text up to its first MeshSolve() (materials, mesh settings, blocks,
// MeshBuild), then MeshSolve as for the devices, and compares the field at the --at points (script units)
// with the edge-element reference on the same mesh when some material's mu is not 1. --volume and
// --anisotropic, when given, set MESH_VOLUME_BOUND and MESH_ANISOTROPIC_CONSTANT just before the file's
// first MeshBuild(), after its own settings.
//
// Output: device= mesh= vertices= elements= order= unknowns= threads= prepare_s= assembly_s=
// preconditioner_s= forcing_s= solve_s= iterations= b_s= total_s= build_s= (build_s: MeshBuild, script mesh
// only; with soft materials also potential_iterations= and formulation=), solve_peak_mb= (the growth of the resident set's peak during
// MeshSolve, grid meshes), one line per reference point (at= B= reference= error=), and eigen_setup_s=
// eigen_solve_s= eigen_iterations= ratio= (our preconditioner and solve time over Eigen's).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../common/bench_session.h"
#include "edge_reference.h"
#include "support/fem_meshes.h"
#include "support/field_references.h"
#include "fem/solve_driver.h"
#include "host/recording_host.h"
#include "linalg/amg.h"
#include "linalg/worker_pool.h"
#include "script/builtin.h"
#include "script/interpreter.h"
#include "session/builtin_table.h"
#include "session/session.h"

#ifdef FLUXWISE_BENCH_EIGEN
#include <Eigen/IterativeLinearSolvers>
#include <Eigen/SparseCore>
#endif

namespace {

using namespace fw;
using bench::Now;
using bench::QuietHost;
using bench::ResetPeak;
using bench::StatusKb;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "bench_fem: %s\n", what.c_str());
    std::exit(2);
}

struct Device {
    std::string name;
    double mu = 1.0;
    bool current = false;
    bool yoke = false;
    Vec3 half; // half-sides of the magnet or bar (for the yoke: of the magnet; each pole piece as thick)
};

// The yoke's region at a point: 1 the magnet, 2 a pole piece, 0 air.
int YokeRegion(const Vec3& c, const Vec3& half) {
    if (std::fabs(c.x) >= half.x || std::fabs(c.y) >= half.y || std::fabs(c.z) >= 3 * half.z) return 0;
    return std::fabs(c.z) < half.z ? 1 : 2;
}

// The block of half-sides h about c with the given material.
std::string QuadCall(const Vec3& h, int material = 1, const Vec3& c = Vec3()) {
    char b[600];
    const Vec3 lo = c - h, hi = c + h;
    std::snprintf(b, sizeof b,
                  "CreateQuad(%d, [%g,%g,%g], [%g,%g,%g], [%g,%g,%g], [%g,%g,%g], [%g,%g,%g], [%g,%g,%g], [%g,%g,%g], "
                  "[%g,%g,%g], 1);",
                  material, lo.x, lo.y, lo.z, hi.x, lo.y, lo.z, lo.x, hi.y, lo.z, hi.x, hi.y, lo.z, lo.x, lo.y, hi.z,
                  hi.x, lo.y, hi.z, lo.x, hi.y, hi.z, hi.x, hi.y, hi.z);
    return b;
}

std::string Materials(const Device& d) {
    char b[256];
    if (d.current)
        std::snprintf(b, sizeof b, "AddMaterial(\"Air\", 1, [0,0,0], [0,0,0], [0,0,0]);"
                                   "AddMaterial(\"Bar\", 1, [0,0,1000000], [0,0,0], [1,0,0]);");
    else if (d.yoke)
        std::snprintf(b, sizeof b, "AddMaterial(\"Air\", 1, [0,0,0], [0,0,0], [0,0,0]);"
                                   "AddMaterial(\"Magnet\", 1.05, [0,0,0], [0,0,1], [1,0,0]);"
                                   "AddMaterial(\"Iron\", 1000, [0,0,0], [0,0,0], [0.6,0.6,0.6]);");
    else
        std::snprintf(b, sizeof b,
                      "AddMaterial(\"Air\", 1, [0,0,0], [0,0,0], [0,0,0]);"
                      "AddMaterial(\"Magnet\", %g, [0,0,0], [0,0,1], [1,0,0]);",
                      d.mu);
    return b;
}

// "x,y,z" as a point.
Vec3 ParsePoint(const std::string& text) {
    Vec3 p;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%lf,%lf,%lf%c", &p.x, &p.y, &p.z, &tail) != 3) Fail("--at X,Y,Z, not " + text);
    return p;
}

// The file's text up to its first MeshSolve(), with the mesh overrides put before its first MeshBuild().
std::string ScriptBeforeSolve(const std::string& file, const std::string& overrides) {
    std::ifstream in(file, std::ios::binary);
    if (!in) Fail("cannot read " + file);
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    const std::size_t solve = s.find("MeshSolve();");
    if (solve == std::string::npos) Fail(file + " has no MeshSolve();");
    s.resize(solve);
    const std::size_t build = s.find("MeshBuild();");
    if (build == std::string::npos) Fail(file + " has no MeshBuild(); before its MeshSolve();");
    s.insert(build, overrides);
    return s;
}

} // namespace

int main(int argc, char** argv) {
    std::string device, meshKind, scriptFile;
    std::vector<Vec3> at;
    double volume = 0, anisotropic = 0.01, power = 2;
    bool anisotropicGiven = false;
    int threads = 0;
    bool peer = true, reference = true;
    std::string formulation = "auto";
    std::string grading; // "SIZE,RATE"
    double minDihedral = 0;
    Vec3 offset;
    int order = 1;
    int preconditioner = 0;
    bool preconditionerGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) Fail("missing value after " + a);
            return argv[++i];
        };
        if (a == "--device") device = next();
        else if (a == "--volume") volume = std::atof(next().c_str());
        else if (a == "--threads") threads = std::atoi(next().c_str());
        else if (a == "--mesh") meshKind = next();
        else if (a == "--anisotropic") anisotropic = std::atof(next().c_str()), anisotropicGiven = true;
        else if (a == "--script") scriptFile = next();
        else if (a == "--at") at.push_back(ParsePoint(next()));
        else if (a == "--power") power = std::atof(next().c_str());
        else if (a == "--no-peer") peer = false;
        else if (a == "--no-reference") reference = false;
        else if (a == "--formulation") formulation = next();
        else if (a == "--grading") grading = next();
        else if (a == "--min-dihedral") minDihedral = std::atof(next().c_str());
        else if (a == "--offset") offset = ParsePoint(next());
        else if (a == "--order") order = std::atoi(next().c_str());
        else if (a == "--preconditioner") {
            if (!ParsePreconditionerName(next(), preconditioner)) Fail("--preconditioner ic, amg or auto");
            preconditionerGiven = true;
        }
        else Fail("unknown option " + a);
    }
    Device d;
    d.name = device;
    if (!scriptFile.empty()) {
        if (at.empty()) Fail("--script needs at least one --at X,Y,Z");
        d.name = "script:" + scriptFile;
        meshKind = "script";
    } else if (device == "cube-magnet" || device == "cube-magnet-mu10") {
        d.half = {0.05, 0.05, 0.05};
        d.mu = device == "cube-magnet" ? 1.0 : 10.0;
    } else if (device == "bar-current") {
        d.half = {0.05, 0.05, 0.3};
        d.current = true;
    } else if (device == "yoke") {
        d.half = {0.03, 0.03, 0.01};
        d.yoke = true;
        d.mu = 1000;
    } else {
        Fail("--device cube-magnet, cube-magnet-mu10, bar-current or yoke");
    }
    if (formulation != "auto" && formulation != "vector") Fail("--formulation auto or vector");
    if (order != 1 && order != 2) Fail("--order 1 or 2");
    if (order == 2) peer = false; // the quadratic solve keeps no system for Eigen
    if (LengthSquared(offset) > 0 && (d.current || d.yoke || !scriptFile.empty() || meshKind == "grid"))
        Fail("--offset moves the cube magnets of the script mesh only");
    if (scriptFile.empty() && !(volume > 0)) Fail("--volume V (script units^3) is needed");
    RegisterSessionBuiltins();
    const bool haveScript = FindBuiltin("CreateQuad") && FindBuiltin("MeshBuild");
    if (meshKind.empty()) meshKind = haveScript ? "script" : "grid";
    if (meshKind == "script" && !haveScript) Fail("the script mesh needs the CreateQuad and MeshBuild built-ins");

    QuietHost host;
    Session session(host);
    SolveStats stats;
    stats.keepSystem = peer;
    session.solver->threads = threads;
    session.solver->statsSink = &stats;
    session.solver->vectorPotentialOnly = formulation == "vector";
    if (preconditionerGiven) session.solver->preconditioner = preconditioner;
    const double L = 0.5;
    std::string script = Materials(d);
    double buildSeconds = 0;
    if (!scriptFile.empty()) {
        std::string overrides;
        char b[160];
        if (volume > 0) {
            std::snprintf(b, sizeof b, "SetGlobal(\"MESH_VOLUME_BOUND\", %.15f);\n", volume);
            overrides += b;
        }
        if (anisotropicGiven) {
            std::snprintf(b, sizeof b, "SetGlobal(\"MESH_ANISOTROPIC_CONSTANT\", %.15f);\n", anisotropic);
            overrides += b;
        }
        const std::string text = ScriptBeforeSolve(scriptFile, overrides);
        const double t0 = Now();
        if (!bench::RunScript(session, text)) Fail("the script did not run up to its MeshSolve()");
        buildSeconds = Now() - t0;
        script.clear();
        // Soft materials decide the reference: mu of the script's own materials.
        for (const Material& m : session.solver->materials.materials)
            if (m.mu != 1.0) d.mu = m.mu;
    } else if (meshKind == "script") {
        char opts[512];
        std::snprintf(opts, sizeof opts,
                      "SetGlobal(\"MESH_SIZE\", [%g,%g,%g]); SetGlobal(\"MESH_VOLUME_BOUND\", %.12f);"
                      "SetGlobal(\"MESH_ANISOTROPIC_CONSTANT\", %.12f); SetGlobal(\"MESH_ANISOTROPIC_POWER\", %.12f);"
                      "SetGlobal(\"MESH_ANGLE_RATIO\", 2);",
                      L, L, L, volume, anisotropic, power);
        std::string quality = opts;
        if (!grading.empty()) quality += "SetGlobal(\"MESH_GRADING\", [" + grading + ",0]);";
        if (minDihedral > 0) quality += "SetGlobal(\"MESH_MIN_DIHEDRAL\", " + std::to_string(minDihedral) + ");";
        std::string device;
        if (d.yoke) {
            // The pole pieces first: the magnet's top and bottom faces are then the poles' own.
            const Vec3 h = d.half;
            device = QuadCall(h, 2, Vec3(0, 0, 2 * h.z)) + QuadCall(h, 2, Vec3(0, 0, -2 * h.z)) + QuadCall(h);
        } else {
            device = QuadCall(d.half, 1, offset);
        }
        const double t0 = Now();
        if (!bench::RunScript(session, script + quality + device + "MeshBuild();"))
            Fail("the device script did not run");
        buildSeconds = Now() - t0;
        script.clear();
    } else {
        // Grid planes on the device's faces: h divides the half-sides.
        const double target = std::cbrt(6 * volume);
        const double unit = d.yoke ? 0.01 : 0.05; // the planes of the device's faces are multiples of it
        const double m = std::ceil(unit / target);
        const double h = unit / m;
        const std::vector<double> xy = test::GradedCoordinates(L, 0.1, h);
        const std::vector<double> z = d.current ? test::GradedCoordinates(L, 0.3, h) : xy;
        test::StructuredBoxMesh(*session.mesh, xy, xy, z);
        const Vec3 half = d.half;
        const bool yoke = d.yoke;
        test::PaintByCentroid(*session.mesh, [half, yoke](const Vec3& c) {
            if (yoke) return YokeRegion(c, half);
            return std::fabs(c.x) < half.x && std::fabs(c.y) < half.y && std::fabs(c.z) < half.z ? 1 : 0;
        });
        session.meshStarted = session.meshBuilt = true;
    }
    if (order == 2) script += "SetGlobal(\"FEM_ORDER\", 2);";
    script += "MeshSolve();";
    const long rssBefore = StatusKb("VmRSS:");
    ResetPeak();
    if (!bench::RunScript(session, script)) Fail("the device script did not run");
    const long solvePeakKb = StatusKb("VmHWM:") - rssBefore;
    if (!stats.completed) Fail("the solve did not complete");

    std::printf("device=%s mesh=%s vertices=%zu elements=%u order=%d unknowns=%u threads=%d prepare_s=%.3f "
                "assembly_s=%.3f preconditioner_s=%.3f forcing_s=%.3f solve_s=%.3f iterations=%d,%d,%d b_s=%.3f "
                "total_s=%.3f build_s=%.3f\n",
                d.name.c_str(), meshKind.c_str(), static_cast<std::size_t>(session.mesh->vertices.size()),
                stats.elements, order, stats.vertices, ResolveThreadCount(threads),
                stats.prepareSeconds, stats.assemblySeconds, stats.preconditionerSeconds, stats.forcingSeconds,
                stats.solveSeconds,
                stats.iterations[0], stats.iterations[1], stats.iterations[2], stats.bSeconds, stats.totalSeconds,
                buildSeconds);
    if (stats.formulation != 0)
        std::printf("potential_iterations=%d formulation=%s\n", stats.potentialIterations,
                    stats.formulation == 1 ? "scalar-potential" : "reduced-scalar-potential");
    if (meshKind == "grid") std::printf("solve_peak_mb=%.1f\n", solvePeakKb / 1024.0);

    std::vector<Vec3> points;
    if (!scriptFile.empty())
        points = at;
    else if (d.current)
        points = {Vec3(0.02, 0.03, 0), Vec3(0.06, 0, 0), Vec3(0.1, 0.05, 0.1), Vec3(0, 0.15, -0.2),
                  Vec3(0.08, 0.08, 0.25)};
    else if (d.yoke)
        points = {Vec3(0, 0, 0),       Vec3(0.015, 0.015, 0.005), Vec3(0, 0, 0.02),  Vec3(0.02, 0.01, -0.02),
                  Vec3(0, 0, 0.045),   Vec3(0.045, 0, 0),         Vec3(0.045, 0, 0.02), Vec3(0, 0, 0.08),
                  Vec3(0.05, 0.05, 0.05)};
    else
        points = {Vec3(0, 0, 0),    Vec3(0.02, 0.02, 0.03),  Vec3(0.03, 0, -0.02),  Vec3(0, 0, 0.06),
                  Vec3(0, 0, 0.08), Vec3(0.06, 0, 0), Vec3(0.065, 0.03, 0.02), Vec3(0.03, 0.03, 0.07)};
    for (Vec3& x : points) x += offset; // the device's own points where it has been moved
    // Soft devices: the edge-element solve on the same mesh.
    bench::EdgeReference edge;
    const bool edgeReference = d.mu != 1.0 && reference;
    if (edgeReference) {
        std::vector<FemMaterial> library;
        for (const Material& m : session.solver->materials.materials) library.push_back({m.mu, m.j, m.m});
        edge = bench::SolveEdgeReference(*session.mesh, library, session.solver->convergence);
        std::printf("edge_reference unknowns=%zu nonzeros=%zu iterations=%d total_s=%.3f\n", edge.unknowns,
                    edge.nonzeros, edge.iterations, edge.seconds);
    }
    // The field at the reference points, as a script asks for it.
    std::string query;
    for (const Vec3& x : points) {
        char line[256];
        std::snprintf(line, sizeof line,
                      "b = GetField(Vector(%.17g, %.17g, %.17g)); Print(\"\" + b.x + \" \" + b.y + \" \" + b.z);",
                      x.x, x.y, x.z);
        query += line;
    }
    host.lines.clear();
    if (!bench::RunScript(session, query) || host.lines.size() != points.size())
        Fail("the field query script did not run");
    double worst = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Vec3& x = points[i];
        Vec3 B;
        if (std::sscanf(host.lines[i].c_str(), "> (data):%lf %lf %lf", &B.x, &B.y, &B.z) != 3)
            Fail("unexpected output line " + host.lines[i]);
        std::printf("at=(%g,%g,%g) B=(%.5f,%.5f,%.5f)", x.x, x.y, x.z, B.x, B.y, B.z);
        if (d.mu == 1.0 && scriptFile.empty()) {
            const Vec3 ref = d.current ? test::BoxBarCurrentField(L, d.half, 1e6, x, 200)
                                       : test::CubeMagnetField(0.05, Vec3(0, 0, 1), x - offset);
            const double e = Length(B - ref) / Length(ref);
            worst = std::max(worst, e);
            std::printf(" reference=(%.5f,%.5f,%.5f) error=%.2f%%", ref.x, ref.y, ref.z, 100 * e);
        } else if (edgeReference) {
            const Vec3 ref = bench::InterpolateVertexB(*session.mesh, edge.vertexB, x);
            const double e = Length(B - ref) / Length(ref);
            worst = std::max(worst, e);
            std::printf(" edge=(%.5f,%.5f,%.5f) difference=%.2f%%", ref.x, ref.y, ref.z, 100 * e);
        }
        std::printf("\n");
    }
    if (d.mu == 1.0 && scriptFile.empty()) std::printf("worst_error=%.2f%%\n", 100 * worst);
    if (edgeReference) std::printf("worst_difference_from_edge=%.2f%%\n", 100 * worst);

#ifdef FLUXWISE_BENCH_EIGEN
    if (peer) {
        using EigenMatrix = Eigen::SparseMatrix<double>;
        const SparseMatrix& a = stats.a;
        std::vector<Eigen::Triplet<double>> t;
        t.reserve(a.nonzeros());
        for (std::uint32_t i = 0; i < a.rows; ++i)
            for (std::size_t k = 0; k < a.row[i].indices.size(); ++k)
                t.emplace_back(static_cast<int>(i), static_cast<int>(a.row[i].indices[k]), a.row[i].values[k]);
        EigenMatrix ea(a.rows, a.columns);
        ea.setFromTriplets(t.begin(), t.end());
        ea.makeCompressed();
        Eigen::ConjugateGradient<EigenMatrix, Eigen::Lower | Eigen::Upper, Eigen::IncompleteCholesky<double>> cg;
        cg.setTolerance(session.solver->convergence);
        const double t0 = Now();
        cg.compute(ea);
        const double t1 = Now();
        long iterations[3] = {0, 0, 0};
        for (int c = 0; c < 3; ++c) {
            const std::vector<double> b = ToDense(stats.f[static_cast<std::size_t>(c)], a.rows);
            Eigen::Map<const Eigen::VectorXd> rhs(b.data(), static_cast<Eigen::Index>(b.size()));
            if (rhs.norm() == 0) continue; // nothing to solve (ours takes one trivial iteration)
            Eigen::VectorXd x = cg.solve(rhs);
            iterations[c] = static_cast<long>(cg.iterations());
        }
        const double t2 = Now();
        const double ours = stats.preconditionerSeconds + stats.solveSeconds;
        std::printf("eigen_setup_s=%.3f eigen_solve_s=%.3f eigen_iterations=%ld,%ld,%ld ours_s=%.3f ratio=%.3f\n",
                    t1 - t0, t2 - t1, iterations[0], iterations[1], iterations[2], ours, ours / (t2 - t0));
    }
#else
    if (peer) std::printf("eigen_solve_s=nan ratio=nan (built without Eigen)\n");
#endif
    return 0;
}
