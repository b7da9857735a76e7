// bench_amg: the incomplete-Cholesky and the algebraic-multigrid preconditioned CG side by side on the
// same mesh, through MeshSolve, with the same tolerance.
//
//   bench_amg --volume V [--volume V ...] [--device cube-magnet|cube-magnet-mu10|yoke] [--threads N]
//             [--anisotropic K] [--power P] [--only ic|amg]
//   bench_amg --grid N [--grid N ...] [--threads N] [--only ic|amg]
//
// For every volume bound V (script units^3) the device (a 0.1 cube magnet, 1 T along z, in the air box
// of half-side 0.5; cube-magnet-mu10 gives it mu 10, which the magnetic scalar potential solves; yoke is a
// magnet of mu 1.05 between two iron pole pieces of mu 1000, the scalar potential with a large jump) is
// meshed once by its script (MESH_VOLUME_BOUND V, MESH_ANISOTROPIC_CONSTANT K, MESH_ANISOTROPIC_POWER P, by
// default 0.01 and 2). Each preconditioner then solves it in a child process of its own, so that each
// reports its own peak memory: the growth of the resident set's peak over the resident set at the start
// of its MeshSolve. One line per preconditioner:
//
//   precond= unknowns= elements= iterations= setup_s= solve_s= total_s= peak_mb= worst_error=
//
// (iterations of the three components of A, or of the potential; setup_s: the preconditioner; total_s:
// the whole MeshSolve; worst_error: the largest relative error of B against the closed form at the
// reference points, cube magnet only), then the largest difference between the two solutions' element B
// relative to the largest element B (solutions agree to the solver tolerance).
//
// --grid N skips the mesh: the linear-element stiffness matrix of the unit cube cut into N^3 cells of six
// tetrahedra each ((N+1)^3 unknowns, the sides fixed by identity rows as the solve driver fixes the air
// box), with a uniform source in the central cube of side 0.2, is assembled directly and solved with the
// same solver functions the driver calls and the FemSolver's default tolerance. This reaches sizes whose
// mesh would not fit in memory (8 million unknowns are about 48 million elements). The lines are the same
// without elements= and worst_error=; solution_difference= is the largest difference of the two solutions
// relative to the largest value.
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../common/bench_session.h"
#include "../common/process_memory.h"
#include "support/field_references.h"
#include "support/script_text.h"
#include "fem/solve_driver.h"
#include "linalg/solvers.h"
#include "linalg/worker_pool.h"
#include "linalg/amg.h"
#include "fem/solver_records.h"
#include "script/interpreter.h"
#include "session/session.h"

namespace {

using namespace fw;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "bench_amg: %s\n", what.c_str());
    std::exit(2);
}

using bench::Now;
using bench::QuietHost;
using bench::ResetPeak;
using bench::StatusKb;

// What a child reports back through shared memory.
struct Report {
    SolveStats stats;
    double peakMb = 0;
    double worst = 0;
    bool ok = false;
};

const Vec3 kPoints[] = {Vec3(0, 0, 0),           Vec3(0.02, 0.02, 0.03), Vec3(0.03, 0, -0.02),
                        Vec3(0, 0, 0.06),        Vec3(0, 0, 0.08),       Vec3(0.06, 0, 0),
                        Vec3(0.065, 0.03, 0.02), Vec3(0.03, 0.03, 0.07)};

// Solves the built mesh with one preconditioner (in the child), writing element B into `b`.
void SolveWith(Session& session, QuietHost& host, const char* name, bool magnetInAir, Report& out,
               double* b) {
    SolveStats stats;
    session.solver->statsSink = &stats;
    const long before = StatusKb("VmRSS:");
    ResetPeak();
    if (!bench::RunScript(session,
                          std::string("SetGlobal(\"FEM_PRECONDITIONER\", \"") + name + "\"); MeshSolve();"))
        Fail("MeshSolve did not run");
    out.peakMb = static_cast<double>(StatusKb("VmHWM:") - before) / 1024.0;
    out.stats.vertices = stats.vertices;
    out.stats.elements = stats.elements;
    out.stats.iterations = stats.iterations;
    out.stats.potentialIterations = stats.potentialIterations;
    out.stats.preconditionerSeconds = stats.preconditionerSeconds;
    out.stats.solveSeconds = stats.solveSeconds;
    out.stats.totalSeconds = stats.totalSeconds;
    out.stats.preconditionerUsed = stats.preconditionerUsed;
    out.stats.amgLevels = stats.amgLevels;
    out.stats.amgOperatorComplexity = stats.amgOperatorComplexity;
    out.stats.formulation = stats.formulation;
    out.ok = stats.completed;
    const auto& records = session.mesh->solverRecords.records;
    for (std::size_t i = 0; i < records.size(); ++i) {
        b[3 * i] = records[i].B.x;
        b[3 * i + 1] = records[i].B.y;
        b[3 * i + 2] = records[i].B.z;
    }
    if (!magnetInAir) return;
    std::string query;
    for (const Vec3& x : kPoints) {
        char line[256];
        std::snprintf(
            line, sizeof line,
            "b = GetField(Vector(%.17g, %.17g, %.17g)); Print(\"\" + b.x + \" \" + b.y + \" \" + b.z);", x.x,
            x.y, x.z);
        query += line;
    }
    host.lines.clear();
    if (!bench::RunScript(session, query)) Fail("the field query did not run");
    std::size_t k = 0;
    for (const std::string& l : host.lines) {
        Vec3 B;
        if (std::sscanf(l.c_str(), "> (data):%lf %lf %lf", &B.x, &B.y, &B.z) != 3) continue;
        const Vec3 ref = test::CubeMagnetField(0.05, Vec3(0, 0, 1), kPoints[k++]);
        out.worst = std::max(out.worst, Length(B - ref) / Length(ref));
    }
}

// The stiffness matrix of the Laplacian on the cube's grid of N^3 cells, each split into the six
// tetrahedra around its main diagonal, with identity rows (and no entries toward them) on the sides.
SparseMatrix GridStiffness(int cells, WorkerPool* pool) {
    const int m = cells + 1;
    const double h = 1.0 / cells;
    // The six tetrahedra of the cell at the origin: corner offsets and element matrices.
    static constexpr int kPerm[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    int corner[6][4][3];
    double k[6][4][4];
    for (int t = 0; t < 6; ++t) {
        int c[3] = {0, 0, 0};
        for (int d = 0; d < 3; ++d) corner[t][0][d] = 0;
        for (int s = 0; s < 3; ++s) {
            ++c[kPerm[t][s]];
            for (int d = 0; d < 3; ++d) corner[t][s + 1][d] = c[d];
        }
        // Gradients of the barycentric functions: the inverse of the edge matrix.
        double e[3][3], inv[3][3];
        for (int s = 0; s < 3; ++s)
            for (int d = 0; d < 3; ++d) e[s][d] = (corner[t][s + 1][d] - corner[t][0][d]) * h;
        const double det = e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) -
                           e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
                           e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
        for (int r = 0; r < 3; ++r)
            for (int q = 0; q < 3; ++q) {
                const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, q1 = (q + 1) % 3, q2 = (q + 2) % 3;
                inv[q][r] = (e[r1][q1] * e[r2][q2] - e[r1][q2] * e[r2][q1]) / det;
            }
        double g[4][3];
        for (int d = 0; d < 3; ++d) {
            g[0][d] = 0;
            for (int s = 0; s < 3; ++s) {
                g[s + 1][d] = inv[d][s];
                g[0][d] -= inv[d][s];
            }
        }
        const double volume = std::fabs(det) / 6;
        for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b)
                k[t][a][b] = volume * (g[a][0] * g[b][0] + g[a][1] * g[b][1] + g[a][2] * g[b][2]);
    }
    const auto n = static_cast<std::uint32_t>(m) * m * m;
    auto onSide = [&](int i, int j, int l) {
        return i == 0 || j == 0 || l == 0 || i == cells || j == cells || l == cells;
    };
    SparseMatrix a;
    a.rows = a.columns = n;
    a.row.resize(n);
    ForEachBlock(pool, n, 4096, [&](std::size_t begin, std::size_t end, std::size_t) {
        for (std::size_t v = begin; v < end; ++v) {
            const int i = static_cast<int>(v / (m * m)), j = static_cast<int>(v / m % m),
                      l = static_cast<int>(v % m);
            SparseVector& row = a.row[v];
            row.length = n;
            if (onSide(i, j, l)) {
                row.values = {1.0};
                row.indices = {static_cast<std::uint32_t>(v)};
                continue;
            }
            double stencil[27] = {};
            // The eight cells around the vertex, the tetrahedra of each that hold it.
            for (int ci = -1; ci <= 0; ++ci)
                for (int cj = -1; cj <= 0; ++cj)
                    for (int cl = -1; cl <= 0; ++cl)
                        for (int t = 0; t < 6; ++t)
                            for (int p = 0; p < 4; ++p) {
                                if (corner[t][p][0] != -ci || corner[t][p][1] != -cj ||
                                    corner[t][p][2] != -cl)
                                    continue;
                                for (int q = 0; q < 4; ++q) {
                                    const int di = ci + corner[t][q][0], dj = cj + corner[t][q][1],
                                              dl = cl + corner[t][q][2];
                                    stencil[(di + 1) * 9 + (dj + 1) * 3 + (dl + 1)] += k[t][p][q];
                                }
                            }
            for (int s = 0; s < 27; ++s) {
                const int di = s / 9 - 1, dj = s / 3 % 3 - 1, dl = s % 3 - 1;
                if (stencil[s] == 0.0 || onSide(i + di, j + dj, l + dl)) continue;
                row.values.push_back(stencil[s]);
                row.indices.push_back(static_cast<std::uint32_t>(((i + di) * m + (j + dj)) * m + (l + dl)));
            }
        }
    });
    return a;
}

SparseVector GridSource(int cells) {
    const int m = cells + 1;
    const double h = 1.0 / cells;
    std::vector<double> b(static_cast<std::size_t>(m) * m * m, 0.0);
    for (int i = 1; i < cells; ++i)
        for (int j = 1; j < cells; ++j)
            for (int l = 1; l < cells; ++l)
                if (std::fabs(i * h - 0.5) < 0.1 && std::fabs(j * h - 0.5) < 0.1 &&
                    std::fabs(l * h - 0.5) < 0.1)
                    b[(static_cast<std::size_t>(i) * m + j) * m + l] = h * h * h;
    return FromDense(static_cast<std::uint32_t>(b.size()), b);
}

struct GridReport {
    int iterations = 0;
    double setup = 0, solve = 0, peakMb = 0;
    int levels = 0;
    double complexity = 0;
    bool ok = false;
};

void SolveGrid(SparseMatrix& a, const SparseVector& b, const std::string& name, int threads, GridReport& out,
               double* x) {
    WorkerPool pool(ResolveThreadCount(threads));
    const long before = StatusKb("VmRSS:");
    ResetPeak();
    CgSystem system;
    system.tolerance = FemSolver{}.convergence;
    system.b = b;
    double t0 = Now();
    if (name == "IC") {
        Preconditioner pre = BuildPreconditioner(a, kCholeskyPreconditioner, Reporter{});
        system.kind = pre.kind;
        system.factor = std::move(pre.factor);
        system.invDiag = std::move(pre.invDiag);
        system.A = std::move(a); // as the driver hands it over
        const CompiledSystem compiled = CompileSystem(system, true, pool.threads() > 1);
        out.setup = Now() - t0;
        t0 = Now();
        SolvePcgBlocked(system, compiled, &pool);
        out.ok = true;
    } else {
        AmgHierarchy h;
        std::string failure;
        if (!BuildAmg(a, h, failure, &pool)) Fail("AMG set-up: " + failure);
        out.setup = Now() - t0;
        out.levels = static_cast<int>(h.levels.size());
        out.complexity = h.operatorComplexity();
        t0 = Now();
        out.ok = SolveAmgPcg(system, h, &pool, kAmgMaxIterations, failure);
        if (!out.ok) std::fprintf(stderr, "bench_amg: %s\n", failure.c_str());
    }
    out.solve = Now() - t0;
    out.iterations = system.iterations;
    out.peakMb = static_cast<double>(StatusKb("VmHWM:") - before) / 1024.0;
    const std::vector<double> dense = ToDense(system.x, static_cast<std::uint32_t>(b.length));
    std::copy(dense.begin(), dense.end(), x);
}

// Runs f(m, shared) for every method in a child process of its own; the children write into `bytes`
// of memory shared with the parent.
template <class F> void InChildren(std::size_t methods, F&& f) {
    for (std::size_t m = 0; m < methods; ++m) {
        std::fflush(stdout);
        const pid_t child = fork();
        if (child < 0) Fail("fork");
        if (child == 0) {
            f(m);
            std::fflush(stdout);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("a solve did not finish");
    }
}

void* SharedMemory(std::size_t bytes) {
    void* shared = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) Fail("mmap");
    return shared;
}

void RunGrid(int cells, const std::vector<std::string>& names, int threads) {
    double t0 = Now();
    WorkerPool pool(ResolveThreadCount(threads));
    SparseMatrix a = GridStiffness(cells, &pool);
    const SparseVector b = GridSource(cells);
    const double assembly = Now() - t0;
    const std::uint32_t n = a.rows;
    const std::size_t bytes = names.size() * (sizeof(GridReport) + n * sizeof(double));
    auto* reports = static_cast<GridReport*>(SharedMemory(bytes));
    auto* xs = reinterpret_cast<double*>(reports + names.size());
    for (std::size_t m = 0; m < names.size(); ++m) new (&reports[m]) GridReport{};
    std::printf("grid=%d unknowns=%u nonzeros=%zu assembly_s=%.2f\n", cells, n, a.nonzeros(), assembly);
    InChildren(names.size(),
               [&](std::size_t m) { SolveGrid(a, b, names[m], threads, reports[m], xs + m * n); });
    for (std::size_t m = 0; m < names.size(); ++m) {
        const GridReport& r = reports[m];
        std::printf(
            "precond=%-3s unknowns=%u iterations=%d setup_s=%.2f solve_s=%.2f total_s=%.2f peak_mb=%.0f",
            names[m].c_str(), n, r.iterations, r.setup, r.solve, r.setup + r.solve, r.peakMb);
        if (r.levels) std::printf(" levels=%d complexity=%.2f", r.levels, r.complexity);
        std::printf("%s\n", r.ok ? "" : " (not converged)");
    }
    if (names.size() == 2) {
        double diff = 0, largest = 0;
        for (std::size_t i = 0; i < n; ++i) {
            diff = std::max(diff, std::fabs(xs[i] - xs[n + i]));
            largest = std::max(largest, std::fabs(xs[i]));
        }
        std::printf("solution_difference=%.2e (of the largest value)\n", largest > 0 ? diff / largest : 0.0);
    }
    std::fflush(stdout);
    munmap(reports, bytes);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<double> volumes;
    std::vector<int> grids;
    std::string device = "cube-magnet", only;
    double anisotropic = 0.01, power = 2;
    int threads = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) Fail("missing value after " + a);
            return argv[++i];
        };
        if (a == "--volume")
            volumes.push_back(std::atof(next().c_str()));
        else if (a == "--grid")
            grids.push_back(std::atoi(next().c_str()));
        else if (a == "--device")
            device = next();
        else if (a == "--threads")
            threads = std::atoi(next().c_str());
        else if (a == "--anisotropic")
            anisotropic = std::atof(next().c_str());
        else if (a == "--power")
            power = std::atof(next().c_str());
        else if (a == "--only")
            only = next();
        else
            Fail("unknown option " + a);
    }
    if (volumes.empty() && grids.empty()) Fail("--volume V or --grid N is needed");
    if (device != "cube-magnet" && device != "cube-magnet-mu10" && device != "yoke")
        Fail("--device cube-magnet, cube-magnet-mu10 or yoke");
    const bool magnetInAir = device == "cube-magnet";
    std::vector<std::string> names = {"IC", "AMG"};
    if (only == "ic")
        names = {"IC"};
    else if (only == "amg")
        names = {"AMG"};
    else if (!only.empty())
        Fail("--only ic or amg");

    std::printf("device=%s threads=%d kAmgAutoRows=%u\n", device.c_str(), ResolveThreadCount(threads),
                kAmgAutoRows);
    for (int cells : grids) {
        if (cells < 2) Fail("--grid N needs N >= 2");
        RunGrid(cells, names, threads);
    }
    for (double volume : volumes) {
        QuietHost host;
        Session session(host);
        session.solver->threads = threads;
        const double L = 0.5;
        // The yoke: a magnet (mu 1.05, 0.06 x 0.06 x 0.02) between two iron pole pieces (mu 1000) of the
        // same footprint and thickness; the pole pieces first, so that the magnet's faces are theirs.
        const std::string materials =
            device == "yoke" ? "AddMaterial(\"Air\", 1, [0,0,0], [0,0,0], [0,0,0]);"
                               "AddMaterial(\"Magnet\", 1.05, [0,0,0], [0,0,1], [1,0,0]);"
                               "AddMaterial(\"Iron\", 1000, [0,0,0], [0,0,0], [0.6,0.6,0.6]);"
                             : std::string("AddMaterial(\"Air\", 1, [0,0,0], [0,0,0], [0,0,0]);") +
                                   "AddMaterial(\"Magnet\", " + (magnetInAir ? "1" : "10") +
                                   ", [0,0,0], [0,0,1], [1,0,0]);";
        const std::string blocks = device == "yoke" ? bench::Box(2, 0, 0, 0.02, 0.03, 0.03, 0.01) +
                                                          bench::Box(2, 0, 0, -0.02, 0.03, 0.03, 0.01) +
                                                          bench::Box(1, 0, 0, 0, 0.03, 0.03, 0.01)
                                                    : bench::Box(1, 0, 0, 0, 0.05, 0.05, 0.05);
        const std::string script = materials + "SetGlobal(\"MESH_SIZE\", " + bench::Vec(L, L, L) + ");" +
                                   "SetGlobal(\"MESH_VOLUME_BOUND\", " + bench::Num(volume) + ");" +
                                   "SetGlobal(\"MESH_ANISOTROPIC_CONSTANT\", " + bench::Num(anisotropic) +
                                   ");" + "SetGlobal(\"MESH_ANISOTROPIC_POWER\", " + bench::Num(power) +
                                   ");" + "SetGlobal(\"MESH_ANGLE_RATIO\", 2);" + blocks + "MeshBuild();";
        if (!bench::RunScript(session, script)) Fail("the device script did not run");
        const std::size_t records = session.mesh->solverRecords.records.size();
        // One report and one B array per preconditioner, shared with the children.
        const std::size_t bytes = names.size() * (sizeof(Report) + 3 * records * sizeof(double));
        auto* reports = static_cast<Report*>(SharedMemory(bytes));
        auto* bs = reinterpret_cast<double*>(reports + names.size());
        for (std::size_t m = 0; m < names.size(); ++m) new (&reports[m]) Report{};
        InChildren(names.size(), [&](std::size_t m) {
            SolveWith(session, host, names[m].c_str(), magnetInAir, reports[m], bs + m * 3 * records);
        });
        for (std::size_t m = 0; m < names.size(); ++m) {
            const Report& r = reports[m];
            const SolveStats& s = r.stats;
            char its[64];
            if (s.formulation == 0)
                std::snprintf(its, sizeof its, "%d,%d,%d", s.iterations[0], s.iterations[1], s.iterations[2]);
            else
                std::snprintf(its, sizeof its, "%d", s.potentialIterations);
            std::printf(
                "precond=%-3s unknowns=%u elements=%u iterations=%s setup_s=%.2f solve_s=%.2f total_s=%.2f "
                "peak_mb=%.0f",
                names[m].c_str(), s.vertices, s.elements, its, s.preconditionerSeconds, s.solveSeconds,
                s.totalSeconds, r.peakMb);
            if (magnetInAir) std::printf(" worst_error=%.2f%%", 100 * r.worst);
            if (s.preconditionerUsed == kAmgPreconditioner)
                std::printf(" levels=%d complexity=%.2f", s.amgLevels, s.amgOperatorComplexity);
            std::printf("%s\n", r.ok ? "" : " (not completed)");
        }
        if (names.size() == 2) {
            double diff = 0, largest = 0;
            for (std::size_t i = 0; i < 3 * records; ++i) {
                diff = std::max(diff, std::fabs(bs[i] - bs[3 * records + i]));
                largest = std::max(largest, std::fabs(bs[i]));
            }
            std::printf("element_B_difference=%.2e (of the largest element B)\n",
                        largest > 0 ? diff / largest : 0.0);
        }
        std::fflush(stdout);
        munmap(reports, bytes);
    }
    return 0;
}
