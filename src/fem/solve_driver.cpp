// The solve driver's stages, their status texts and abort points, and the flux density.
#include "fem/solve_driver.h"

#include <chrono>

#include "fem/fem_mesh.h"
#include "fem/scalar_potential.h"
#include "fem/solve_common.h"
#include "linalg/amg.h"
#include "linalg/solvers.h"
#include "linalg/worker_pool.h"
#include "mesh/mesh.h"

namespace fw {

namespace {

using solve::Clear;
using solve::kElementBlock;
using solve::kSharedSweepRows;
using solve::Now;

std::uint32_t Ticks(const Reporter& report) {
    if (report.host) return report.host->ticks();
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Every element must have a solver record naming a material (painting gives them). The first that does
// not stops the solve.
bool CheckMaterials(const FemMesh& mesh, std::span<const FemMaterial> library,
                    std::atomic<bool>& continueFlag, const Reporter& report) {
    for (ElementId e = mesh.elements.head(); e != kNull; e = mesh.elements.next(e)) {
        const ElementFem* r = SolverRecordOf(mesh, e);
        if (r && MaterialOf(*r, library)) continue;
        report.message(Format("FEM: Element material error;\nElement: %d", static_cast<int>(e)), "Fluxwise",
                       Icon::Error, Buttons::Ok);
        continueFlag = false;
        return false;
    }
    return true;
}

const char* PcgLabel(int kind) {
    if (kind == kDiagonalPreconditioner) return "(Diagonal)";
    if (kind == kCholeskyPreconditioner) return "(Cholesky)";
    if (kind == kAmgPreconditioner) return "(AMG)";
    return "(None)";
}

} // namespace

void ComputeElementB(FemMesh& mesh, const double* ax, const double* ay, const double* az, WorkerPool* pool) {
    auto& records = mesh.solverRecords.records;
    ForEachBlock(pool, records.size(), kElementBlock, [&](std::size_t begin, std::size_t end, std::size_t) {
        for (std::size_t i = begin; i < end; ++i) {
            ElementFem& r = records[i];
            if (r.element == kNull || !mesh.elements.alive(r.element) ||
                mesh.elements[r.element].solverRecord != static_cast<std::int32_t>(i))
                continue; // left behind by a deleted element
            const double det = mesh.elements[r.element].determinant;
            double bx = 0, by = 0, bz = 0;
            for (int k = 0; k < 4; ++k) {
                const auto p = static_cast<std::size_t>(r.nodes[static_cast<std::size_t>(k)]);
                const Vec3 g = GradientOf(r, k);
                bx += az[p] * g.y - ay[p] * g.z;
                by += ax[p] * g.z - az[p] * g.x;
                bz += ay[p] * g.x - ax[p] * g.y;
            }
            r.B = {bx / det, by / det, bz / det};
        }
    });
}

void ComputeVertexB(FemMesh& mesh, const IncidenceLists& incidence, WorkerPool* pool) {
    const auto& records = mesh.solverRecords.records;
    const std::size_t n = incidence.start.empty() ? 0 : incidence.start.size() - 1;
    ForEachBlock(pool, mesh.vertices.size(), kElementBlock,
                 [&](std::size_t begin, std::size_t end, std::size_t) {
                     for (std::size_t v = begin; v < end; ++v) {
                         MeshVertex& vertex = mesh.vertices[v];
                         const int i = vertex.solverIndex;
                         Vec3 sum;
                         std::size_t count = 0;
                         if (i >= 0 && static_cast<std::size_t>(i) < n) {
                             for (std::size_t t = incidence.start[static_cast<std::size_t>(i)];
                                  t < incidence.start[static_cast<std::size_t>(i) + 1]; ++t) {
                                 sum += records[static_cast<std::size_t>(incidence.record[t])].B;
                                 ++count;
                             }
                         }
                         const double c = static_cast<double>(count);
                         vertex.nodalValue = count ? Vec3(sum.x / c, sum.y / c, sum.z / c) : Vec3();
                     }
                 });
}

namespace {

// What the stages of one solve share.
struct SolveRun {
    FemMesh& mesh;
    const SolveSettings& settings;
    std::atomic<bool>& flag;
    const Reporter& report;
    SolveStats& st;
    WorkerPool& pool;
    std::uint32_t n = 0;
    IncidenceLists incidence;
    std::uint32_t startTick = 0;
    bool timing = false; // startTick taken
};

// A stiffness matrix made ready for its solves: the direct factor (method 0) or the CG system with its
// preconditioner (methods 1 and 2) and their compiled forms.
struct PreparedSystem {
    CgSystem system;
    CompiledSystem compiled;
    CholeskyFactor direct;
    AmgHierarchy amg; // the multigrid preconditioner, when system.kind is kAmgPreconditioner
};

void StartTiming(SolveRun& run) {
    if (run.timing) return;
    run.startTick = Ticks(run.report);
    run.timing = true;
}

// The multigrid hierarchy of a; false after the reason was written, so that the caller takes the
// incomplete Cholesky factor instead.
bool BuildAmgPreconditioner(SolveRun& run, const SparseMatrix& a, AmgHierarchy& amg) {
    run.report.status(2, "Building Preconditioning Matrix.. (AMG)");
    std::string failure;
    if (!BuildAmg(a, amg, failure, &run.pool)) {
        amg = AmgHierarchy{};
        run.report.line(Format("Matrix --> AMG set-up failed: %s; using Incomplete Cholesky Preconditioning",
                               failure.c_str()));
        return false;
    }
    run.report.line(Format("Matrix --> AMG Preconditioning: %zu level%s, operator complexity %.2f",
                           amg.levels.size(), amg.levels.size() == 1 ? "" : "s", amg.operatorComplexity()));
    run.report.status(2, "Building Preconditioning Matrix.. Done");
    return true;
}

// Steps 6-8: the Cholesky factor or the preconditioner of a. False, with the flag cleared, when the
// direct factorisation fails.
bool PrepareSystem(SolveRun& run, SparseMatrix&& a, PreparedSystem& ps) {
    const SolveSettings& settings = run.settings;
    if (settings.method == 0) {
        run.report.status(2, "Cholesky decomposition..");
        if (!FactorCholesky(a, ps.direct, run.report)) {
            run.flag = false;
            return false;
        }
        run.report.status(2, "Cholesky decomposition.. Done");
        // The factor keeps U compressed; the substitutions read L = U^T from it directly.
        run.report.status(2, "Transposing..");
        run.report.status(2, "Transposing.. Done");
        return true;
    }
    ps.system.tolerance = settings.convergence;
    ps.system.continueFlag = &run.flag;
    int kind = settings.preconditioner;
    if (settings.method == 1) kind = ChoosePreconditioner(kind, run.n);
    if (settings.method == 1 && kind == kAmgPreconditioner) {
        if (BuildAmgPreconditioner(run, a, ps.amg)) {
            ps.system.kind = kAmgPreconditioner;
            run.st.preconditionerUsed = kAmgPreconditioner;
            run.st.amgLevels = static_cast<int>(ps.amg.levels.size());
            run.st.amgOperatorComplexity = ps.amg.operatorComplexity();
            a = SparseMatrix{}; // the hierarchy holds the matrix as its first level
            return true;
        }
        kind = kCholeskyPreconditioner;
    }
    if (settings.method == 1) {
        Preconditioner pre = BuildPreconditioner(a, kind, run.report);
        ps.system.kind = pre.kind;
        ps.system.factor = std::move(pre.factor);
        ps.system.invDiag = std::move(pre.invDiag);
        run.st.preconditionerUsed = pre.kind;
    }
    ps.system.A = std::move(a);
    // Sharing the sweeps' levels among threads pays only when the levels are long.
    ps.compiled =
        CompileSystem(ps.system, settings.method == 1, run.pool.threads() > 1 && run.n >= kSharedSweepRows);
    return true;
}

// One right-hand side through the iterative method of the prepared system.
SparseVector SolveIterative(SolveRun& run, PreparedSystem& ps, SparseVector&& b, int& iterations) {
    ps.system.b = std::move(b);
    ps.system.x = SparseVector{};
    ps.system.iterations = 0;
    ps.system.maxIterations = run.settings.maxIterations;
    if (ps.system.kind == kAmgPreconditioner) {
        std::string failure;
        if (!SolveAmgPcg(ps.system, ps.amg, &run.pool, kAmgMaxIterations, failure)) {
            run.report.message(Format("FEM: AMG solve failed;\n%s", failure.c_str()), "Fluxwise", Icon::Error,
                               Buttons::Ok);
            run.flag = false;
        }
    } else if (run.settings.method == 1)
        SolvePcgBlocked(ps.system, ps.compiled, &run.pool);
    else
        SolveCgBlocked(ps.system, ps.compiled, &run.pool);
    iterations = ps.system.iterations;
    if (ps.system.stalled) {
        // Stagnating: what it reached is not a solution. The flag ends the solve as a Break would.
        run.report.message(Format("FEM: Solution did not converge in %d iterations (convergence %g); the "
                                  "field is not computed",
                                  iterations, run.settings.convergence),
                           "Fluxwise", Icon::Error, Buttons::Ok);
        run.flag = false;
    }
    return std::move(ps.system.x);
}

// Steps 5-10 of the vector-potential formulation: the stiffness matrix with its boundary rows, checked;
// the factor or preconditioner; the forcing; the three components into x. False when the solve was
// aborted (the flag is then clear).
bool SolveVectorPotential(SolveRun& run, const std::vector<FemMaterial>& materials,
                          std::array<SparseVector, 3>& x) {
    FemMesh& mesh = run.mesh;
    const SolveSettings& settings = run.settings;
    const Reporter& report = run.report;
    SolveStats& st = run.st;
    const std::uint32_t n = run.n;
    SparseMatrix a;
    std::array<SparseVector, 3> f;
    PreparedSystem ps;

    // 5. The stiffness matrix with its boundary rows, checked.
    report.status(2, "Building Stiffness Matrix..");
    StartTiming(run);
    double t = Now();
    if (!AssembleStiffness(mesh, materials, run.incidence, n, run.flag, a, &run.pool)) return false;
    ApplyOuterBoundary(mesh, a);
    if (!CheckConnections(a, run.flag, report)) return false;
    report.status(2, "Building Stiffness Matrix.. Done");
    st.assemblySeconds += Now() - t;
    if (st.keepSystem) st.a = a;

    // 6.-8. Preconditioner or factor.
    if (Clear(run.flag)) return false;
    t = Now();
    const bool prepared = PrepareSystem(run, std::move(a), ps);
    st.preconditionerSeconds += Now() - t;
    if (!prepared) return false;

    // 9. Forcing.
    if (Clear(run.flag)) return false;
    t = Now();
    report.status(2, "Building Forcing Vectors..");
    f = AssembleForcing(mesh, materials, run.incidence, n, &run.pool);
    report.status(2, "Building Forcing Vectors.. Done");
    st.forcingSeconds += Now() - t;
    if (st.keepSystem) st.f = f;

    // 10. The three components.
    if (Clear(run.flag)) return false;
    t = Now();
    if (settings.method == 0) {
        report.status(2, "Solving A (Direct)");
        x = SolveCholesky3(ps.direct, f[0], f[1], f[2]);
    } else {
        static const char* const kAxis[3] = {"x", "y", "z"};
        for (std::size_t c = 0; c < 3; ++c) {
            if (settings.method == 1)
                report.status(2, Format("Solving A%s %s", kAxis[c], PcgLabel(ps.system.kind)));
            else
                report.status(2, Format("Solving A%s (CG)", kAxis[c]));
            x[c] = SolveIterative(run, ps, std::move(f[c]), st.iterations[c]);
            if (Clear(run.flag)) {
                st.solveSeconds += Now() - t;
                return false;
            }
        }
    }
    st.solveSeconds += Now() - t;
    return true;
}

// The three components, then B per element and per vertex.
void SolveNodal(SolveRun& run, const std::vector<FemMaterial>& materials) {
    std::array<SparseVector, 3> x;
    if (!SolveVectorPotential(run, materials, x)) return;
    // 11.-12. B per element, then per vertex.
    const double t = Now();
    const std::uint32_t n = run.n;
    run.report.status(2, "Calculating B..");
    const std::vector<double> ax = ToDense(x[0], n), ay = ToDense(x[1], n), az = ToDense(x[2], n);
    ComputeElementB(run.mesh, ax.data(), ay.data(), az.data(), &run.pool);
    run.report.status(2, "Calculating B.. Done");
    if (!Clear(run.flag)) {
        ComputeVertexB(run.mesh, run.incidence, &run.pool);
        run.st.completed = true;
        run.report.status(2, Format("Matrix calculation took %.2f s [Matrix: %u x %u]",
                                    (Ticks(run.report) - run.startTick) * 0.001, n, n));
    }
    run.st.bSeconds = Now() - t;
}

// Soft materials: the (reduced) magnetic scalar potential, with the free-space field of the currents
// from the vector-potential stages first when some element carries a current.
void SolveSoft(SolveRun& run, const std::vector<FemMaterial>& materials) {
    FemMesh& mesh = run.mesh;
    const Reporter& report = run.report;
    SolveStats& st = run.st;
    const std::uint32_t n = run.n;
    const bool currents = HasCurrent(mesh, materials);
    st.formulation = currents ? 2 : 1;
    const char* const method = currents ? "reduced magnetic scalar potential" : "magnetic scalar potential";
    double low = 1, high = 1;
    PermeabilityRange(mesh, materials, low, high);
    report.line(Format("FEM --> Soft materials: %s%s (mu_r %g to %g, N = %u)", method,
                       currents ? " with the source field of the currents" : "", low, high, n));

    // The source field: the currents alone in free space.
    std::vector<Vec3> sourceH;
    if (currents) {
        std::vector<FemMaterial> free = materials;
        for (FemMaterial& m : free) m = {1.0, m.j, Vec3()};
        std::array<SparseVector, 3> x;
        if (!SolveVectorPotential(run, free, x)) return;
        report.status(2, "Calculating Source Field..");
        const std::vector<double> ax = ToDense(x[0], n), ay = ToDense(x[1], n), az = ToDense(x[2], n);
        sourceH = SourceFieldH(mesh, ax.data(), ay.data(), az.data(), &run.pool);
        report.status(2, "Calculating Source Field.. Done");
        if (Clear(run.flag)) return;
    }
    const Vec3* hs = currents ? sourceH.data() : nullptr;

    // The potential's stiffness matrix, one vertex pinned, checked.
    const std::uint32_t pinned = PinnedIndex(mesh, n);
    SparseMatrix a;
    PreparedSystem ps;
    report.status(2, "Building Stiffness Matrix (Phi)..");
    StartTiming(run);
    double t = Now();
    if (!AssembleScalarStiffness(mesh, materials, run.incidence, n, pinned, run.flag, a, &run.pool)) return;
    if (!CheckConnections(a, run.flag, report)) return;
    report.status(2, "Building Stiffness Matrix (Phi).. Done");
    st.assemblySeconds += Now() - t;
    if (st.keepSystem) st.a = a;

    if (Clear(run.flag)) return;
    t = Now();
    const bool prepared = PrepareSystem(run, std::move(a), ps);
    st.preconditionerSeconds += Now() - t;
    if (!prepared) return;

    if (Clear(run.flag)) return;
    t = Now();
    report.status(2, "Building Forcing Vectors (Phi)..");
    SparseVector f = AssembleScalarForcing(mesh, materials, run.incidence, n, pinned, hs, &run.pool);
    report.status(2, "Building Forcing Vectors (Phi).. Done");
    st.forcingSeconds += Now() - t;
    if (st.keepSystem) st.f = {f, SparseVector{}, SparseVector{}};

    if (Clear(run.flag)) return;
    t = Now();
    SparseVector phi;
    if (run.settings.method == 0) {
        report.status(2, "Solving Phi (Direct)");
        phi = SolveCholesky(ps.direct, f);
    } else {
        report.status(2, run.settings.method == 1 ? Format("Solving Phi %s", PcgLabel(ps.system.kind))
                                                  : std::string("Solving Phi (CG)"));
        phi = SolveIterative(run, ps, std::move(f), st.potentialIterations);
    }
    st.solveSeconds += Now() - t;
    if (Clear(run.flag)) return;

    t = Now();
    report.status(2, "Calculating B..");
    const std::vector<double> dense = ToDense(phi, n);
    ComputeElementBFromPotential(mesh, materials, dense.data(), hs, &run.pool);
    report.status(2, "Calculating B.. Done");
    if (!Clear(run.flag)) {
        ComputeVertexB(mesh, run.incidence, &run.pool);
        st.completed = true;
        report.status(2, Format("Soft materials: %s", method));
        report.status(2, Format("Matrix calculation took %.2f s [Matrix: %u x %u]",
                                (Ticks(report) - run.startTick) * 0.001, n, n));
    }
    st.bSeconds = Now() - t;
}

} // namespace

bool SolveDriver(FemMesh& mesh, std::span<const FemMaterial> library, const SolveSettings& settings,
                 std::atomic<bool>& flag, const Reporter& report, SolveStats* stats) {
    SolveStats local;
    SolveStats& st = stats ? *stats : local;
    const double t0 = Now();
    // 1. Nothing to solve without elements.
    if (mesh.elements.empty()) return false;
    const bool keepSystem = st.keepSystem;
    st = SolveStats{};
    st.keepSystem = keepSystem;
    const auto n = static_cast<std::uint32_t>(mesh.vertices.size());
    st.vertices = n;
    st.elements = static_cast<std::uint32_t>(mesh.elements.size());
    WorkerPool pool(ResolveThreadCount(settings.threads));
    SolveRun run{mesh, settings, flag, report, st, pool, n, IncidenceLists{}, 0, false};

    // 2.-3. Numbering, element matrices, incidence lists.
    report.status(1, Format("[N = %u]", n));
    report.status(2, "Preparing FEM..");
    std::vector<FemMaterial> materials;
    const double t = Now();

    NumberVertices(mesh);
    if (CheckMaterials(mesh, library, flag, report)) {
        auto& records = mesh.solverRecords.records;
        ForEachBlock(&pool, records.size(), kElementBlock, [&](std::size_t b, std::size_t e, std::size_t) {
            for (std::size_t i = b; i < e; ++i) {
                const ElementFem& r = records[i];
                if (r.element != kNull && mesh.elements.alive(r.element) &&
                    mesh.elements[r.element].solverRecord == static_cast<std::int32_t>(i))
                    ComputeElementMatrix(mesh, records[i]);
            }
        });
        run.incidence = BuildIncidenceLists(mesh, n);
        materials = ElementMaterials(mesh, library);
    }
    st.prepareSeconds = Now() - t;

    // 4. The rest by formulation: the three components of A while mu is 1 everywhere, the magnetic scalar
    // potential where it is not.
    if (!Clear(flag)) {
        report.status(2, "Preparing FEM.. Done");
        if (!settings.vectorPotentialOnly && HasSoftMaterial(mesh, materials))
            SolveSoft(run, materials);
        else
            SolveNodal(run, materials);
    }

    // 13.-14. Everything local is freed on return; the settings were never changed.
    if (Clear(flag)) report.status(2, "FEM execution aborted");
    st.totalSeconds = Now() - t0;
    return st.completed && !Clear(flag);
}

} // namespace fw
