// The solve driver's stages, their status texts and abort points, and the flux density.
#include "fem/solve_driver.h"

#include <chrono>

#include "fem/solvers.h"
#include "fem/worker_pool.h"
#include "mesh/mesh.h"

namespace fw {

namespace {

constexpr std::size_t kElementBlock = 4096;
constexpr std::uint32_t kSharedSweepRows = 100000;

double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::uint32_t Ticks(const Reporter& report) {
    if (report.host) return report.host->ticks();
    using namespace std::chrono;
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool Clear(const std::atomic<bool>& flag) { return !flag.load(); }

// Every element must have a solver record naming a material (painting gives them). The first that does
// not stops the solve.
bool CheckMaterials(const Mesh& mesh, std::span<const FemMaterial> library, std::atomic<bool>& continueFlag,
                    const Reporter& report) {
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
    return "(None)";
}

} // namespace

void ComputeElementB(Mesh& mesh, const double* ax, const double* ay, const double* az, WorkerPool* pool) {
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

void ComputeVertexB(Mesh& mesh, const IncidenceLists& incidence, WorkerPool* pool) {
    const auto& records = mesh.solverRecords.records;
    const std::size_t n = incidence.start.empty() ? 0 : incidence.start.size() - 1;
    ForEachBlock(pool, mesh.vertices.size(), kElementBlock, [&](std::size_t begin, std::size_t end, std::size_t) {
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

void SolveDriver(Mesh& mesh, std::span<const FemMaterial> library, const SolveSettings& settings,
                 std::atomic<bool>& flag, const Reporter& report, SolveStats* stats) {
    SolveStats local;
    SolveStats& st = stats ? *stats : local;
    const double t0 = Now();
    // 1. Nothing to solve without elements.
    if (mesh.elements.empty()) return;
    const auto n = static_cast<std::uint32_t>(mesh.vertices.size());
    st.vertices = n;
    st.elements = static_cast<std::uint32_t>(mesh.elements.size());
    WorkerPool pool(ResolveThreadCount(settings.threads));

    // 2.-3. Numbering, element matrices, incidence lists.
    report.status(1, Format("[N = %u]", n));
    report.status(2, "Preparing FEM..");
    IncidenceLists incidence;
    std::vector<FemMaterial> materials;
    SparseMatrix a;
    std::array<SparseVector, 3> f;
    CgSystem system; // the shared matrix and preconditioner of the iterative methods
    CompiledSystem compiled;
    CholeskyFactor direct;
    std::array<SparseVector, 3> x;
    std::uint32_t startTick = 0;
    double t = Now();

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
        incidence = BuildIncidenceLists(mesh, n);
        materials = ElementMaterials(mesh, library);
    }
    st.prepareSeconds = Now() - t;

    // 4.-5. The stiffness matrix with its boundary rows, checked.
    if (Clear(flag)) goto aborted;
    report.status(2, "Preparing FEM.. Done");
    report.status(2, "Building Stiffness Matrix..");
    startTick = Ticks(report);
    t = Now();
    if (!AssembleStiffness(mesh, materials, incidence, n, flag, a, &pool)) goto aborted;
    ApplyOuterBoundary(mesh, a);
    if (!CheckConnections(a, flag, report)) goto aborted;
    report.status(2, "Building Stiffness Matrix.. Done");
    st.assemblySeconds = Now() - t;
    if (st.keepSystem) st.a = a;

    // 6.-8. Preconditioner or factor.
    if (Clear(flag)) goto aborted;
    t = Now();
    if (settings.method == 0) {
        report.status(2, "Cholesky decomposition..");
        if (!FactorCholesky(a, direct, report)) {
            flag = false;
            goto aborted;
        }
        report.status(2, "Cholesky decomposition.. Done");
        // The factor keeps U compressed; the substitutions read L = U^T from it directly.
        report.status(2, "Transposing..");
        report.status(2, "Transposing.. Done");
    } else {
        system.tolerance = settings.convergence;
        system.continueFlag = &flag;
        if (settings.method == 1) {
            Preconditioner pre = BuildPreconditioner(a, settings.preconditioner, report);
            system.kind = pre.kind;
            system.factor = std::move(pre.factor);
            system.invDiag = std::move(pre.invDiag);
            st.preconditionerUsed = pre.kind;
        }
        system.A = std::move(a);
        // Sharing the sweeps' levels among threads pays only when the levels are long.
        compiled = CompileSystem(system, settings.method == 1, pool.threads() > 1 && n >= kSharedSweepRows);
    }
    st.preconditionerSeconds = Now() - t;

    // 9. Forcing.
    if (Clear(flag)) goto aborted;
    t = Now();
    report.status(2, "Building Forcing Vectors..");
    f = AssembleForcing(mesh, materials, incidence, n, &pool);
    report.status(2, "Building Forcing Vectors.. Done");
    st.forcingSeconds = Now() - t;
    if (st.keepSystem) st.f = f;

    // 10. The three components.
    if (Clear(flag)) goto aborted;
    t = Now();
    if (settings.method == 0) {
        report.status(2, "Solving A (Direct)");
        x = SolveCholesky3(direct, f[0], f[1], f[2]);
    } else {
        static const char* const kAxis[3] = {"x", "y", "z"};
        for (int c = 0; c < 3; ++c) {
            if (settings.method == 1)
                report.status(2, Format("Solving A%s %s", kAxis[c], PcgLabel(system.kind)));
            else
                report.status(2, Format("Solving A%s (CG)", kAxis[c]));
            system.b = std::move(f[static_cast<std::size_t>(c)]);
            system.x = SparseVector{};
            system.iterations = 0;
            if (settings.method == 1)
                SolvePcgBlocked(system, compiled, &pool);
            else
                SolveCgBlocked(system, compiled, &pool);
            st.iterations[static_cast<std::size_t>(c)] = system.iterations;
            x[static_cast<std::size_t>(c)] = std::move(system.x);
            if (Clear(flag)) {
                st.solveSeconds = Now() - t;
                goto aborted;
            }
        }
    }
    st.solveSeconds = Now() - t;

    // 11.-12. B per element, then per vertex.
    {
        t = Now();
        report.status(2, "Calculating B..");
        const std::vector<double> ax = ToDense(x[0], n), ay = ToDense(x[1], n), az = ToDense(x[2], n);
        ComputeElementB(mesh, ax.data(), ay.data(), az.data(), &pool);
        report.status(2, "Calculating B.. Done");
        if (!Clear(flag)) {
            ComputeVertexB(mesh, incidence, &pool);
            st.completed = true;
            report.status(2, Format("Matrix calculation took %.2f s [Matrix: %u x %u]",
                                    (Ticks(report) - startTick) * 0.001, n, n));
        }
        st.bSeconds = Now() - t;
    }

aborted:
    // 13.-14. Everything local is freed on return; the settings were never changed.
    if (Clear(flag)) report.status(2, "FEM execution aborted");
    st.totalSeconds = Now() - t0;
}

} // namespace fw
