// The solve driver's stages, their status texts and abort points, and the flux density.
#include "fem/solve_driver.h"

#include <chrono>

#include "fem/fem_mesh.h"
#include "fem/formulation.h"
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

namespace {

// What the stages of one solve share: the formulation's run and the driver's own timing.
struct SolveRun {
    FormulationRun& f;
    std::uint32_t unknowns = 0; // the size of every system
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
    run.startTick = Ticks(run.f.report);
    run.timing = true;
}

// The multigrid hierarchy of a; false after the reason was written, so that the caller takes the
// incomplete Cholesky factor instead.
bool BuildAmgPreconditioner(SolveRun& run, const SparseMatrix& a, AmgHierarchy& amg) {
    const Reporter& report = run.f.report;
    report.status(2, "Building Preconditioning Matrix.. (AMG)");
    std::string failure;
    if (!BuildAmg(a, amg, failure, &run.f.pool)) {
        amg = AmgHierarchy{};
        report.line(Format("Matrix --> AMG set-up failed: %s; using Incomplete Cholesky Preconditioning",
                           failure.c_str()));
        return false;
    }
    report.line(Format("Matrix --> AMG Preconditioning: %zu level%s, operator complexity %.2f",
                       amg.levels.size(), amg.levels.size() == 1 ? "" : "s", amg.operatorComplexity()));
    report.status(2, "Building Preconditioning Matrix.. Done");
    return true;
}

// Steps 6-8: the Cholesky factor or the preconditioner of a. False, with the flag cleared, when the
// direct factorisation fails.
bool PrepareSystem(SolveRun& run, SparseMatrix&& a, PreparedSystem& ps) {
    const SolveSettings& settings = run.f.settings;
    const Reporter& report = run.f.report;
    SolveStats& st = run.f.st;
    if (settings.method == 0) {
        report.status(2, "Cholesky decomposition..");
        if (!FactorCholesky(a, ps.direct, report)) {
            run.f.flag = false;
            return false;
        }
        report.status(2, "Cholesky decomposition.. Done");
        // The factor keeps U compressed; the substitutions read L = U^T from it directly.
        report.status(2, "Transposing..");
        report.status(2, "Transposing.. Done");
        return true;
    }
    ps.system.tolerance = settings.convergence;
    ps.system.continueFlag = &run.f.flag;
    int kind = settings.preconditioner;
    if (settings.method == 1) kind = ChoosePreconditioner(kind, run.unknowns);
    if (settings.method == 1 && kind == kAmgPreconditioner) {
        if (BuildAmgPreconditioner(run, a, ps.amg)) {
            ps.system.kind = kAmgPreconditioner;
            st.preconditionerUsed = kAmgPreconditioner;
            st.amgLevels = static_cast<int>(ps.amg.levels.size());
            st.amgOperatorComplexity = ps.amg.operatorComplexity();
            a = SparseMatrix{}; // the hierarchy holds the matrix as its first level
            return true;
        }
        kind = kCholeskyPreconditioner;
    }
    if (settings.method == 1) {
        Preconditioner pre = BuildPreconditioner(a, kind, report);
        ps.system.kind = pre.kind;
        ps.system.factor = std::move(pre.factor);
        ps.system.invDiag = std::move(pre.invDiag);
        st.preconditionerUsed = pre.kind;
    }
    ps.system.A = std::move(a);
    // Sharing the sweeps' levels among threads pays only when the levels are long.
    ps.compiled = CompileSystem(ps.system, settings.method == 1,
                                run.f.pool.threads() > 1 && run.unknowns >= kSharedSweepRows);
    return true;
}

// One right-hand side through the iterative method of the prepared system.
SparseVector SolveIterative(SolveRun& run, PreparedSystem& ps, SparseVector&& b, int& iterations) {
    const SolveSettings& settings = run.f.settings;
    ps.system.b = std::move(b);
    ps.system.x = SparseVector{};
    ps.system.iterations = 0;
    ps.system.maxIterations = settings.maxIterations;
    if (ps.system.kind == kAmgPreconditioner) {
        std::string failure;
        if (!SolveAmgPcg(ps.system, ps.amg, &run.f.pool, kAmgMaxIterations, failure)) {
            run.f.report.message(Format("FEM: AMG solve failed;\n%s", failure.c_str()), "Fluxwise",
                                 Icon::Error, Buttons::Ok);
            run.f.flag = false;
        }
    } else if (settings.method == 1)
        SolvePcgBlocked(ps.system, ps.compiled, &run.f.pool);
    else
        SolveCgBlocked(ps.system, ps.compiled, &run.f.pool);
    iterations = ps.system.iterations;
    if (ps.system.stalled) {
        // Stagnating: what it reached is not a solution. The flag ends the solve as a Break would.
        run.f.report.message(Format("FEM: Solution did not converge in %d iterations (convergence %g); the "
                                    "field is not computed",
                                    iterations, settings.convergence),
                             "Fluxwise", Icon::Error, Buttons::Ok);
        run.f.flag = false;
    }
    return std::move(ps.system.x);
}

// The solutions of every right-hand side: the direct substitutions (not interrupted), or one iterative
// solve per component with the flag tested after each. False when the solve was aborted.
bool SolveComponents(SolveRun& run, const SystemInfo& info, PreparedSystem& ps, std::vector<SparseVector>& f,
                     std::vector<SparseVector>& x) {
    const SolveSettings& settings = run.f.settings;
    const Reporter& report = run.f.report;
    x.assign(f.size(), SparseVector{});
    if (settings.method == 0) {
        report.status(2, Format("Solving %s (Direct)", info.whole));
        if (f.size() == 3) {
            std::array<SparseVector, 3> three = SolveCholesky3(ps.direct, f[0], f[1], f[2]);
            for (std::size_t c = 0; c < 3; ++c) x[c] = std::move(three[c]);
        } else {
            for (std::size_t c = 0; c < f.size(); ++c) x[c] = SolveCholesky(ps.direct, f[c]);
        }
        return true;
    }
    for (std::size_t c = 0; c < f.size(); ++c) {
        if (settings.method == 1)
            report.status(2, Format("Solving %s %s", info.components[c], PcgLabel(ps.system.kind)));
        else
            report.status(2, Format("Solving %s (CG)", info.components[c]));
        x[c] = SolveIterative(run, ps, std::move(f[c]), info.iterations[c]);
        if (Clear(run.f.flag)) return false;
    }
    return true;
}

// Steps 5-11 for system s of the formulation: the stiffness matrix with its boundary rows, checked;
// the factor or preconditioner; the forcing; the solutions; the stage after the solve. False when the
// solve was aborted (the flag is then clear).
bool RunSystem(SolveRun& run, Formulation& unit, int s) {
    FormulationRun& f = run.f;
    const Reporter& report = f.report;
    SolveStats& st = f.st;
    const SystemInfo info = unit.system(f, s);
    SparseMatrix a;
    PreparedSystem ps;

    // 5. The stiffness matrix with its boundary rows, checked.
    report.status(2, Format("Building Stiffness Matrix%s..", info.suffix));
    StartTiming(run);
    double t = Now();
    if (!unit.stiffness(f, s, a)) return false;
    if (!CheckConnections(a, f.flag, report)) return false;
    report.status(2, Format("Building Stiffness Matrix%s.. Done", info.suffix));
    st.assemblySeconds += Now() - t;
    if (st.keepSystem) st.a = a;

    // 6.-8. Preconditioner or factor.
    if (Clear(f.flag)) return false;
    t = Now();
    const bool prepared = PrepareSystem(run, std::move(a), ps);
    st.preconditionerSeconds += Now() - t;
    if (!prepared) return false;

    // 9. Forcing.
    if (Clear(f.flag)) return false;
    t = Now();
    report.status(2, Format("Building Forcing Vectors%s..", info.suffix));
    std::vector<SparseVector> rhs = unit.rightHandSides(f, s);
    report.status(2, Format("Building Forcing Vectors%s.. Done", info.suffix));
    st.forcingSeconds += Now() - t;
    if (st.keepSystem) {
        st.f = {};
        for (std::size_t c = 0; c < rhs.size() && c < st.f.size(); ++c) st.f[c] = rhs[c];
    }

    // 10. The solutions.
    if (Clear(f.flag)) return false;
    t = Now();
    std::vector<SparseVector> x;
    const bool solvedAll = SolveComponents(run, info, ps, rhs, x);
    st.solveSeconds += Now() - t;
    if (!solvedAll) return false;

    // 11. What the solutions give (B per element after the last system).
    t = Now();
    report.status(2, Format("%s..", info.after));
    unit.solved(f, s, x);
    report.status(2, Format("%s.. Done", info.after));
    st.bSeconds += Now() - t;
    return true;
}

// Every system of the formulation in order, then (12.) the nodal values while the flag is set.
void RunSystems(SolveRun& run, Formulation& unit) {
    FormulationRun& f = run.f;
    const std::string line = unit.startLine(f);
    if (!line.empty()) f.report.line(line);
    for (int s = 0; s < unit.systems(); ++s) {
        // The first system's assembly notices a Break itself; later ones start only while the flag is set.
        if ((s > 0 && Clear(f.flag)) || !RunSystem(run, unit, s)) return;
    }
    if (Clear(f.flag)) return;
    const double t = Now();
    unit.vertexB(f);
    f.st.completed = true;
    const std::string done = unit.doneStatus();
    if (!done.empty()) f.report.status(2, done);
    f.report.status(2, Format("Matrix calculation took %.2f s [Matrix: %u x %u]",
                              (Ticks(f.report) - run.startTick) * 0.001, run.unknowns, run.unknowns));
    f.st.bSeconds += Now() - t;
}

} // namespace

bool SolveDriver(FemMesh& mesh, std::span<const FemMaterial> library, const SolveSettings& settings,
                 std::atomic<bool>& flag, const Reporter& report, SolveStats* stats,
                 QuadraticSolution* quadratic) {
    SolveStats local;
    SolveStats& st = stats ? *stats : local;
    const double t0 = Now();
    // 1. Nothing to solve without elements.
    if (mesh.elements.empty()) return false;
    const bool keepSystem = st.keepSystem;
    st = SolveStats{};
    st.keepSystem = keepSystem;
    const auto n = static_cast<std::uint32_t>(mesh.vertices.size());
    st.elements = static_cast<std::uint32_t>(mesh.elements.size());
    WorkerPool pool(ResolveThreadCount(settings.threads));
    FormulationRun f{mesh, settings, flag, report, st, pool, n, IncidenceLists{}, {}};
    f.materials = ElementMaterials(mesh, library);
    const std::unique_ptr<Formulation> unit = MakeFormulation(mesh, f.materials, settings, quadratic);

    // 2.-3. Numbering, element matrices, incidence lists.
    const double t = Now();
    SolveRun run{f, unit->number(f), 0, false};
    st.vertices = run.unknowns;
    report.status(1, Format("[N = %u]", run.unknowns));
    report.status(2, "Preparing FEM..");
    if (CheckMaterials(mesh, library, flag, report)) {
        auto& records = mesh.solverRecords.records;
        ForEachBlock(&pool, records.size(), kElementBlock, [&](std::size_t b, std::size_t e, std::size_t) {
            for (std::size_t i = b; i < e; ++i) {
                if (IsLiveRecord(mesh, records[i], i)) ComputeElementMatrix(mesh, records[i]);
            }
        });
        f.incidence = BuildIncidenceLists(mesh, n);
    }
    st.prepareSeconds = Now() - t;

    // 4. The rest by the formulation's systems.
    if (!Clear(flag)) {
        report.status(2, "Preparing FEM.. Done");
        st.formulation = unit->kind();
        RunSystems(run, *unit);
    }

    // 13.-14. Everything local is freed on return; the settings were never changed.
    if (Clear(flag)) report.status(2, "FEM execution aborted");
    st.totalSeconds = Now() - t0;
    return st.completed && !Clear(flag);
}

} // namespace fw
