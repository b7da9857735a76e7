// The stages of the quadratic solve: preparation, assembly, the linear solves with the existing methods
// and preconditioners, and B at the element corners, per element and per vertex.
#include "fem/quadratic_solve.h"

#include "fem/assembly.h"
#include "fem/fem_mesh.h"
#include "fem/row_assembly.h"
#include "fem/scalar_potential.h"
#include "fem/solve_common.h"
#include "linalg/solvers.h"
#include "linalg/worker_pool.h"
#include "linalg/amg.h"
#include "mesh/insertion.h"
#include "mesh/mesh.h"
#include "model/units.h"

namespace fw {

namespace {

using solve::Clear;
using solve::kElementBlock;
using solve::kSharedSweepRows;
using solve::Now;

Gradients GradientsOf(const ElementFem& r) {
    return {GradientOf(r, 0), GradientOf(r, 1), GradientOf(r, 2), GradientOf(r, 3)};
}

double DetOf(const FemMesh& mesh, const ElementFem& r) {
    return mesh.elements[r.element].determinant;
}

// What the stages of one solve share.
struct Run {
    FemMesh& mesh;
    const SolveSettings& settings;
    std::atomic<bool>& flag;
    const Reporter& report;
    SolveStats& st;
    WorkerPool& pool;
    QuadraticSolution& sol;
    std::vector<FemMaterial> materials; // per solver record
};

const char* PcgLabel(int kind) {
    if (kind == kDiagonalPreconditioner) return "(Diagonal)";
    if (kind == kCholeskyPreconditioner) return "(Cholesky)";
    if (kind == kAmgPreconditioner) return "(AMG)";
    return "(None)";
}

// Factor or precondition a, then solve every right-hand side with the settings' method. names: the
// status names of the right-hand sides ("Ax", "Phi"). False when broken off or failed (flag clear).
bool SolveSystem(Run& run, SparseMatrix&& a, std::vector<SparseVector>& rhs,
                 const std::vector<const char*>& names, std::vector<SparseVector>& x, int* iterations) {
    const SolveSettings& s = run.settings;
    x.assign(rhs.size(), SparseVector{});
    double t = Now();
    if (s.method == 0) {
        CholeskyFactor factor;
        run.report.status(2, "Cholesky decomposition..");
        if (!FactorCholesky(a, factor, run.report)) {
            run.flag = false;
            return false;
        }
        run.report.status(2, "Cholesky decomposition.. Done");
        run.st.preconditionerSeconds += Now() - t;
        t = Now();
        run.report.status(2, rhs.size() == 3 ? "Solving A (Direct)" : "Solving Phi (Direct)");
        for (std::size_t c = 0; c < rhs.size(); ++c) x[c] = SolveCholesky(factor, rhs[c]);
        run.st.solveSeconds += Now() - t;
        return true;
    }
    CgSystem system;
    system.tolerance = s.convergence;
    system.continueFlag = &run.flag;
    AmgHierarchy amg;
    CompiledSystem compiled;
    int kind = s.method == 1 ? ChoosePreconditioner(s.preconditioner, a.rows) : s.preconditioner;
    if (s.method == 1 && kind == kAmgPreconditioner) {
        run.report.status(2, "Building Preconditioning Matrix.. (AMG)");
        std::string failure;
        if (BuildAmg(a, amg, failure, &run.pool)) {
            run.report.line(Format("Matrix --> AMG Preconditioning: %zu level%s, operator complexity %.2f",
                                   amg.levels.size(), amg.levels.size() == 1 ? "" : "s",
                                   amg.operatorComplexity()));
            run.report.status(2, "Building Preconditioning Matrix.. Done");
            system.kind = kAmgPreconditioner;
            run.st.preconditionerUsed = kAmgPreconditioner;
            run.st.amgLevels = static_cast<int>(amg.levels.size());
            run.st.amgOperatorComplexity = amg.operatorComplexity();
            a = SparseMatrix{}; // the hierarchy holds the matrix as its first level
        } else {
            amg = AmgHierarchy{};
            run.report.line(
                Format("Matrix --> AMG set-up failed: %s; using Incomplete Cholesky Preconditioning",
                       failure.c_str()));
            kind = kCholeskyPreconditioner;
        }
    }
    if (system.kind != kAmgPreconditioner) {
        if (s.method == 1) {
            Preconditioner pre = BuildPreconditioner(a, kind, run.report);
            system.kind = pre.kind;
            system.factor = std::move(pre.factor);
            system.invDiag = std::move(pre.invDiag);
            run.st.preconditionerUsed = pre.kind;
        }
        system.A = std::move(a);
        // Sharing the sweeps' levels among threads pays only when the levels are long (as for linear
        // elements).
        compiled =
            CompileSystem(system, s.method == 1, run.pool.threads() > 1 && system.A.rows >= kSharedSweepRows);
    }
    run.st.preconditionerSeconds += Now() - t;
    if (Clear(run.flag)) return false;
    t = Now();
    for (std::size_t c = 0; c < rhs.size(); ++c) {
        run.report.status(2, s.method == 1 ? Format("Solving %s %s", names[c], PcgLabel(system.kind))
                                           : Format("Solving %s (CG)", names[c]));
        system.b = std::move(rhs[c]);
        system.x = SparseVector{};
        system.iterations = 0;
        if (system.kind == kAmgPreconditioner) {
            std::string failure;
            if (!SolveAmgPcg(system, amg, &run.pool, kAmgMaxIterations, failure)) {
                run.report.message(Format("FEM: AMG solve failed;\n%s", failure.c_str()), "Fluxwise",
                                   Icon::Error, Buttons::Ok);
                run.flag = false;
            }
        } else if (s.method == 1) {
            SolvePcgBlocked(system, compiled, &run.pool);
        } else {
            SolveCgBlocked(system, compiled, &run.pool);
        }
        iterations[c] = system.iterations;
        x[c] = std::move(system.x);
        if (Clear(run.flag)) break;
    }
    run.st.solveSeconds += Now() - t;
    return !Clear(run.flag);
}

// The three components of A for the given materials; B at the corners of every live record into cornerB.
bool SolveVector(Run& run, std::span<const FemMaterial> materials,
                 std::vector<std::array<Vec3, 4>>& cornerB) {
    const QuadraticNumbering& q = run.sol.numbering;
    const auto& records = run.mesh.solverRecords.records;
    std::vector<double> inverseMu(records.size(), 0.0);
    for (std::size_t i = 0; i < records.size(); ++i)
        if (q.live[i]) inverseMu[i] = 1.0 / materials[i].mu;
    run.report.status(2, "Building Stiffness Matrix..");
    double t = Now();
    SparseMatrix a;
    if (!AssembleQuadraticStiffness(run.mesh, q, inverseMu, q.outer, run.flag, a, &run.pool)) return false;
    if (!CheckConnections(a, run.flag, run.report)) return false;
    run.report.status(2, "Building Stiffness Matrix.. Done");
    run.st.assemblySeconds += Now() - t;
    t = Now();
    run.report.status(2, "Building Forcing Vectors..");
    std::array<SparseVector, 3> f = AssembleQuadraticForcing(run.mesh, q, materials, &run.pool);
    std::vector<SparseVector> rhs = {std::move(f[0]), std::move(f[1]), std::move(f[2])};
    run.report.status(2, "Building Forcing Vectors.. Done");
    run.st.forcingSeconds += Now() - t;
    if (Clear(run.flag)) return false;
    std::vector<SparseVector> x;
    if (!SolveSystem(run, std::move(a), rhs, {"Ax", "Ay", "Az"}, x, run.st.iterations.data())) return false;

    t = Now();
    for (int c = 0; c < 3; ++c) run.sol.potential[c] = ToDense(x[c], q.unknowns);
    const auto& A = run.sol.potential;
    cornerB.assign(records.size(), {});
    ForEachBlock(&run.pool, records.size(), kElementBlock,
                 [&](std::size_t begin, std::size_t end, std::size_t) {
                     for (std::size_t i = begin; i < end; ++i) {
                         if (!q.live[i]) continue;
                         std::array<Vec3, kQuadraticNodes> local;
                         for (int k = 0; k < kQuadraticNodes; ++k) {
                             const std::uint32_t u = q.unknown[i][k];
                             local[k] = {A[0][u], A[1][u], A[2][u]};
                         }
                         const Gradients b = GradientsOf(records[i]);
                         const double det = DetOf(run.mesh, records[i]);
                         for (int m = 0; m < 4; ++m) cornerB[i][m] = QuadraticCurlAtCorner(b, det, local, m);
                     }
                 });
    run.st.bSeconds += Now() - t;
    return true;
}

// The (reduced) scalar potential; with currents, the source field of the currents in free space first.
bool SolveScalar(Run& run) {
    const QuadraticNumbering& q = run.sol.numbering;
    const auto& records = run.mesh.solverRecords.records;
    const std::vector<FemMaterial>& materials = run.materials;
    const bool currents = HasCurrent(run.mesh, materials);
    run.st.formulation = currents ? 2 : 1;
    std::vector<std::array<Vec3, 4>> sourceH;
    if (currents) {
        std::vector<FemMaterial> free = materials;
        for (FemMaterial& m : free) m = {1.0, m.j, Vec3()};
        if (!SolveVector(run, free, sourceH)) return false;
        for (auto& corners : sourceH)
            for (Vec3& h : corners) h = h / kMu0;
    }
    const std::uint32_t pinned = PinnedIndex(run.mesh, q.vertices);
    std::vector<std::uint8_t> fixed(q.unknowns, 0);
    fixed[pinned] = 1;
    std::vector<double> mu(records.size(), 0.0);
    for (std::size_t i = 0; i < records.size(); ++i)
        if (q.live[i]) mu[i] = materials[i].mu;
    run.report.status(2, "Building Stiffness Matrix (Phi)..");
    double t = Now();
    SparseMatrix a;
    if (!AssembleQuadraticStiffness(run.mesh, q, mu, fixed, run.flag, a, &run.pool)) return false;
    if (!CheckConnections(a, run.flag, run.report)) return false;
    run.report.status(2, "Building Stiffness Matrix (Phi).. Done");
    run.st.assemblySeconds += Now() - t;
    t = Now();
    run.report.status(2, "Building Forcing Vectors (Phi)..");
    std::vector<SparseVector> rhs = {
        AssembleQuadraticScalarForcing(run.mesh, q, materials, sourceH, pinned, &run.pool)};
    run.report.status(2, "Building Forcing Vectors (Phi).. Done");
    run.st.forcingSeconds += Now() - t;
    if (Clear(run.flag)) return false;
    std::vector<SparseVector> x;
    if (!SolveSystem(run, std::move(a), rhs, {"Phi"}, x, &run.st.potentialIterations)) return false;

    t = Now();
    run.sol.potential[0] = ToDense(x[0], q.unknowns);
    const std::vector<double>& phi = run.sol.potential[0];
    auto& cornerB = run.sol.cornerB;
    cornerB.assign(records.size(), {});
    ForEachBlock(&run.pool, records.size(), kElementBlock,
                 [&](std::size_t begin, std::size_t end, std::size_t) {
                     for (std::size_t i = begin; i < end; ++i) {
                         if (!q.live[i]) continue;
                         std::array<double, kQuadraticNodes> local;
                         for (int k = 0; k < kQuadraticNodes; ++k) local[k] = phi[q.unknown[i][k]];
                         const Gradients b = GradientsOf(records[i]);
                         const double det = DetOf(run.mesh, records[i]);
                         const FemMaterial& mat = materials[i];
                         for (int m = 0; m < 4; ++m) { // B = mu0 (M + mu (Hs - grad phi))
                             Vec3 h = QuadraticGradientAtCorner(b, det, local, m) * -1.0;
                             if (currents) h += sourceH[i][m];
                             cornerB[i][m] = (mat.m + h * mat.mu) * kMu0;
                         }
                     }
                 });
    run.st.bSeconds += Now() - t;
    return true;
}

// Each record's B := the mean of its corners; each vertex's nodal value := the mean over the elements
// holding it of their B at that vertex.
void StoreB(Run& run, const IncidenceLists& incidence) {
    FemMesh& mesh = run.mesh;
    const QuadraticNumbering& q = run.sol.numbering;
    auto& records = mesh.solverRecords.records;
    const auto& cornerB = run.sol.cornerB;
    for (std::size_t i = 0; i < records.size(); ++i)
        if (q.live[i]) records[i].B = (cornerB[i][0] + cornerB[i][1] + cornerB[i][2] + cornerB[i][3]) * 0.25;
    const std::size_t n = q.vertices;
    for (MeshVertex& vertex : mesh.vertices) {
        const int i = vertex.solverIndex;
        Vec3 sum;
        std::size_t count = 0;
        if (i >= 0 && static_cast<std::size_t>(i) < n) {
            const auto u = static_cast<std::size_t>(i);
            for (std::size_t t = incidence.start[u]; t < incidence.start[u + 1]; ++t) {
                const auto rec = static_cast<std::size_t>(incidence.record[t]);
                const int k = PositionOf(records[rec], u);
                if (k == 4) continue;
                sum += cornerB[rec][k];
                ++count;
            }
        }
        vertex.nodalValue = count ? sum / static_cast<double>(count) : Vec3();
    }
}

} // namespace

bool AssembleQuadraticStiffness(const FemMesh& mesh, const QuadraticNumbering& q,
                                std::span<const double> coefficient, std::span<const std::uint8_t> fixed,
                                const std::atomic<bool>& continueFlag, SparseMatrix& a, WorkerPool* pool) {
    const auto& records = mesh.solverRecords.records;
    return AssembleRows(q.unknowns, continueFlag, a, pool,
                        [&](std::size_t i, std::vector<RowEntry>& entries) {
                            if (fixed[i]) {
                                entries.push_back({static_cast<std::uint32_t>(i), 1.0});
                                return;
                            }
                            for (std::size_t t = q.start[i]; t < q.start[i + 1]; ++t) {
                                const std::size_t rec = q.entry[t] / kQuadraticNodes;
                                const int local = static_cast<int>(q.entry[t] % kQuadraticNodes);
                                const ElementFem& r = records[rec];
                                const auto row = QuadraticStiffnessRow(GradientsOf(r), DetOf(mesh, r), local);
                                const double w = coefficient[rec];
                                for (int c = 0; c < kQuadraticNodes; ++c) {
                                    const std::uint32_t column = q.unknown[rec][c];
                                    if (!fixed[column]) entries.push_back({column, w * row[c]});
                                }
                            }
                        });
}

std::array<SparseVector, 3> AssembleQuadraticForcing(const FemMesh& mesh, const QuadraticNumbering& q,
                                                     std::span<const FemMaterial> materials,
                                                     WorkerPool* pool) {
    const double currentScale =
        kMu0 * MetresPerMeshUnit(mesh) / 6.0; // times det mean(N_a) = V mean / (1/6)
    const std::uint32_t n = q.unknowns;
    std::vector<double> f[3] = {std::vector<double>(n, 0.0), std::vector<double>(n, 0.0),
                                std::vector<double>(n, 0.0)};
    const auto& records = mesh.solverRecords.records;
    ForEachBlock(pool, n, kRowBlock, [&](std::size_t begin, std::size_t end, std::size_t) {
        for (std::size_t p = begin; p < end; ++p) {
            if (q.outer[p]) continue; // A = 0 on the air box
            Vec3 sum;
            for (std::size_t t = q.start[p]; t < q.start[p + 1]; ++t) {
                const std::size_t rec = q.entry[t] / kQuadraticNodes;
                const int local = static_cast<int>(q.entry[t] % kQuadraticNodes);
                const ElementFem& r = records[rec];
                const FemMaterial& mat = materials[rec];
                const double jw = currentScale * DetOf(mesh, r) * QuadraticShapeMean(local);
                sum += mat.j * jw +
                       Cross(mat.m, QuadraticGradientIntegral(GradientsOf(r), local)) * (kMu0 / mat.mu);
            }
            f[0][p] = sum.x;
            f[1][p] = sum.y;
            f[2][p] = sum.z;
        }
    });
    return {FromDense(n, f[0]), FromDense(n, f[1]), FromDense(n, f[2])};
}

SparseVector AssembleQuadraticScalarForcing(const FemMesh& mesh, const QuadraticNumbering& q,
                                            std::span<const FemMaterial> materials,
                                            std::span<const std::array<Vec3, 4>> sourceH,
                                            std::uint32_t pinned, WorkerPool* pool) {
    const std::uint32_t n = q.unknowns;
    std::vector<double> f(n, 0.0);
    const auto& records = mesh.solverRecords.records;
    ForEachBlock(pool, n, kRowBlock, [&](std::size_t begin, std::size_t end, std::size_t) {
        for (std::size_t p = begin; p < end; ++p) {
            if (p == pinned) continue;
            double sum = 0.0;
            for (std::size_t t = q.start[p]; t < q.start[p + 1]; ++t) {
                const std::size_t rec = q.entry[t] / kQuadraticNodes;
                const int local = static_cast<int>(q.entry[t] % kQuadraticNodes);
                const FemMaterial& mat = materials[rec];
                const Gradients b = GradientsOf(records[rec]);
                sum += Dot(mat.m, QuadraticGradientIntegral(b, local)); // int M . grad N_a
                if (!sourceH.empty()) {                                 // int mu Hs . grad N_a
                    const auto& h = sourceH[rec];
                    sum += mat.mu * LinearFieldLoad(b, h, local);
                }
            }
            f[p] = sum;
        }
    });
    return FromDense(n, f);
}

Vec3 QuadraticElementField(const FemMesh& mesh, const QuadraticSolution& solution, std::int32_t element,
                           const Vec3& X) {
    const std::int32_t ri = mesh.elements[element].solverRecord;
    const ElementFem& r = mesh.solverRecords.records[static_cast<std::size_t>(ri)];
    const double det = mesh.elements[element].determinant;
    const auto& corners = solution.cornerB[static_cast<std::size_t>(ri)];
    Vec3 B;
    for (int k = 0; k < 4; ++k) B += corners[k] * ((ConstantOf(r, k) + Dot(GradientOf(r, k), X)) / det);
    return B;
}

Vec3 QuadraticFieldIn(const FemMesh& mesh, const QuadraticSolution& solution, std::int32_t element,
                      const Vec3& X) {
    const std::int32_t ri = mesh.elements[element].solverRecord;
    if (ri < 0 || static_cast<std::size_t>(ri) >= solution.cornerB.size() ||
        !solution.numbering.live[static_cast<std::size_t>(ri)])
        return {};
    return QuadraticElementField(mesh, solution, element, X);
}

Vec3 QuadraticFieldAtPoint(const FemMesh& mesh, const QuadraticSolution& solution, const Vec3& P) {
    const Vec3 X = P * MeshScale;
    const ElementId e = LocatePoint(mesh, X);
    return e == kNull ? Vec3{} : QuadraticFieldIn(mesh, solution, e, X);
}

bool SolveQuadratic(FemMesh& mesh, std::span<const FemMaterial> library, const SolveSettings& settings,
                    std::atomic<bool>& flag, const Reporter& report, QuadraticSolution& solution,
                    SolveStats* stats) {
    SolveStats local;
    SolveStats& st = stats ? *stats : local;
    const double t0 = Now();
    solution = QuadraticSolution{};
    if (mesh.elements.empty()) return false;
    st = SolveStats{};
    st.elements = static_cast<std::uint32_t>(mesh.elements.size());
    WorkerPool pool(ResolveThreadCount(settings.threads));
    Run run{mesh, settings, flag, report, st, pool, solution, {}};

    report.status(2, "Preparing FEM..");
    double t = Now();
    NumberVertices(mesh);
    for (ElementId e = mesh.elements.head(); e != kNull; e = mesh.elements.next(e)) {
        const ElementFem* r = SolverRecordOf(mesh, e);
        if (r && MaterialOf(*r, library)) continue;
        report.message(Format("FEM: Element material error;\nElement: %d", static_cast<int>(e)), "Fluxwise",
                       Icon::Error, Buttons::Ok);
        flag = false;
        report.status(2, "FEM execution aborted");
        return false;
    }
    const auto n = static_cast<std::uint32_t>(mesh.vertices.size());
    for (ElementId e = mesh.elements.head(); e != kNull; e = mesh.elements.next(e))
        ComputeElementMatrix(mesh, *SolverRecordOf(mesh, e));
    const IncidenceLists incidence = BuildIncidenceLists(mesh, n);
    run.materials = ElementMaterials(mesh, library);
    solution.numbering = NumberQuadratic(mesh, n);
    st.vertices = solution.numbering.unknowns;
    report.status(1, Format("[N = %u]", solution.numbering.unknowns));
    st.prepareSeconds = Now() - t;

    bool done = false;
    if (!Clear(flag)) {
        report.status(2, "Preparing FEM.. Done");
        if (!settings.vectorPotentialOnly && HasSoftMaterial(mesh, run.materials))
            done = SolveScalar(run);
        else
            done = SolveVector(run, run.materials, solution.cornerB);
    }
    if (done && !Clear(flag)) {
        t = Now();
        report.status(2, "Calculating B..");
        StoreB(run, incidence);
        report.status(2, "Calculating B.. Done");
        st.bSeconds += Now() - t;
        st.completed = true;
    }
    if (Clear(flag)) report.status(2, "FEM execution aborted");
    st.totalSeconds = Now() - t0;
    return st.completed && !Clear(flag);
}

} // namespace fw
