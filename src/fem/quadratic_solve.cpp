// The quadratic elements' assembly (stiffness and both formulations' right-hand sides), the element's
// own field, and the solve with order 2.
#include "fem/quadratic_solve.h"

#include "fem/assembly.h"
#include "fem/fem_mesh.h"
#include "fem/row_assembly.h"
#include "linalg/worker_pool.h"
#include "mesh/insertion.h"
#include "mesh/mesh.h"
#include "model/units.h"

namespace fw {

namespace {

// The record has to name an existing element. The assembly loops meet this because the incidence
// lists hold live records only.
double DetOf(const FemMesh& mesh, const ElementFem& r) {
    return mesh.elements[r.element].determinant;
}

} // namespace

// Each row is built from its own unknown's incidence list and writes only to its own entries, so
// rows do not depend on each other. The coefficient is indexed by record: 1/mu for the vector
// potential, mu for the scalar one.
bool AssembleQuadraticStiffness(const FemMesh& mesh, const QuadraticNumbering& q,
                                std::span<const double> coefficient, std::span<const std::uint8_t> fixed,
                                const std::atomic<bool>& continueFlag, SparseMatrix& a, WorkerPool* pool) {
    const auto& records = mesh.solverRecords.records;
    return AssembleRows(q.unknowns, continueFlag, a, pool,
                        [&](std::size_t i, std::vector<RowEntry>& entries) {
                            // A fixed unknown gets a unit row; with the zero load the forcing
                            // functions give it, its solution is zero.
                            if (fixed[i]) {
                                entries.push_back({static_cast<std::uint32_t>(i), 1.0});
                                return;
                            }
                            // Elements that share an edge or vertex push the same column more than
                            // once. Nothing is merged here; the entries of one column are meant to
                            // add up.
                            for (std::size_t t = q.start[i]; t < q.start[i + 1]; ++t) {
                                // Undoes the packing of the incidence: 127 gives record 12 and
                                // local node 7.
                                const std::size_t rec = q.entry[t] / kQuadraticNodes;
                                const int local = static_cast<int>(q.entry[t] % kQuadraticNodes);
                                const ElementFem& r = records[rec];
                                const auto row = QuadraticStiffnessRow(GradientsOf(r), DetOf(mesh, r), local);
                                const double w = coefficient[rec];
                                for (int c = 0; c < kQuadraticNodes; ++c) {
                                    const std::uint32_t column = q.unknown[rec][c];
                                    // Leaving out the fixed columns keeps the matrix symmetric.
                                    // Nothing has to move to the right-hand side, because the
                                    // fixed values are zero.
                                    if (!fixed[column]) entries.push_back({column, w * row[c]});
                                }
                            }
                        });
}

std::array<SparseVector, 3> AssembleQuadraticForcing(const FemMesh& mesh, const QuadraticNumbering& q,
                                                     std::span<const FemMaterial> materials,
                                                     WorkerPool* pool) {
    // Stiffness and curl are taken in mesh units, so the unknown is the potential divided by the
    // length of a mesh unit in metres. The current term then needs one length factor and the
    // magnetization term none. The 1/6 turns det into the volume.
    const double currentScale =
        kMu0 * MetresPerMeshUnit(mesh) / 6.0; // times det mean(N_a) = V mean / (1/6)
    const auto& records = mesh.solverRecords.records;
    // The predicate marks the same unknowns as the fixed flags of the vector stiffness; the two
    // must agree, or a unit row would receive a load.
    return AssembleLoad3(q.unknowns, pool, [&](std::size_t p) { return q.outer[p] != 0; }, // A = 0 on the box
                         [&](std::size_t p) {
                             Vec3 sum;
                             for (std::size_t t = q.start[p]; t < q.start[p + 1]; ++t) {
                                 const std::size_t rec = q.entry[t] / kQuadraticNodes;
                                 const int local = static_cast<int>(q.entry[t] % kQuadraticNodes);
                                 const ElementFem& r = records[rec];
                                 const FemMaterial& mat = materials[rec];
                                 // With det = 6 the volume is 1, and an edge midpoint gets a fifth
                                 // of the element's current, a vertex minus a twentieth.
                                 const double jw = currentScale * DetOf(mesh, r) * QuadraticShapeMean(local);
                                 // The order of the cross product sets the sign of the
                                 // magnetization's contribution. Its 1/mu matches the coefficient
                                 // of the stiffness.
                                 sum += mat.j * jw + Cross(mat.m, QuadraticGradientIntegral(GradientsOf(r), local)) *
                                                         (kMu0 / mat.mu);
                             }
                             return sum;
                         });
}

// Weak form of div(M + mu (Hs - grad phi)) = 0 with the known terms on the right. The common
// factor mu0 drops out here and returns when B is formed from phi.
SparseVector AssembleQuadraticScalarForcing(const FemMesh& mesh, const QuadraticNumbering& q,
                                            std::span<const FemMaterial> materials,
                                            std::span<const std::array<Vec3, 4>> sourceH,
                                            std::uint32_t pinned, WorkerPool* pool) {
    const auto& records = mesh.solverRecords.records;
    // The pinned unknown has a unit row in the matrix, so its zero load sets the potential to zero
    // there.
    return AssembleLoad(q.unknowns, pool, [&](std::size_t p) { return p == pinned; },
                        [&](std::size_t p) {
                            double sum = 0.0;
                            for (std::size_t t = q.start[p]; t < q.start[p + 1]; ++t) {
                                const std::size_t rec = q.entry[t] / kQuadraticNodes;
                                const int local = static_cast<int>(q.entry[t] % kQuadraticNodes);
                                const FemMaterial& mat = materials[rec];
                                const Gradients b = GradientsOf(records[rec]);
                                sum += Dot(mat.m, QuadraticGradientIntegral(b, local)); // int M . grad N_a
                                // An empty span means there is no source field, and the
                                // magnetization is then the only load. Otherwise it needs one
                                // entry per solver record.
                                if (!sourceH.empty()) // int mu Hs . grad N_a
                                    sum += mat.mu * LinearFieldLoad(b, sourceH[rec], local);
                            }
                            return sum;
                        });
}

// Does not check the record: the element must be live and have corner values. QuadraticFieldIn is
// the entry point that tests this. X is in mesh units.
Vec3 QuadraticElementField(const FemMesh& mesh, const QuadraticSolution& solution, std::int32_t element,
                           const Vec3& X) {
    const std::int32_t ri = mesh.elements[element].solverRecord;
    const ElementFem& r = mesh.solverRecords.records[static_cast<std::size_t>(ri)];
    const double det = mesh.elements[element].determinant;
    const auto& corners = solution.cornerB[static_cast<std::size_t>(ri)];
    Vec3 B;
    // The bracket over det is the barycentric coordinate lambda_k at X. At a corner one weight is
    // 1 and the others 0; at the centroid all are 1/4, which gives the record's mean B.
    for (int k = 0; k < 4; ++k) B += corners[k] * ((ConstantOf(r, k) + Dot(GradientOf(r, k), X)) / det);
    return B;
}

// Point queries read only the live flags and cornerB, so these stay. The emptied arrays serve
// assembly and the vertex averages, so call this only after both are done.
void KeepForQueries(QuadraticSolution& solution) {
    QuadraticNumbering& q = solution.numbering;
    q.unknown = {};
    q.outer = {};
    q.start = {};
    q.entry = {};
    solution.potential = {};
}

double QuadraticSolveBytes(std::size_t elements, int method) {
    const double perElement = method == 0 ? 18000.0 : 2600.0;
    return perElement * static_cast<double>(elements);
}

Vec3 QuadraticFieldIn(const FemMesh& mesh, const QuadraticSolution& solution, std::int32_t element,
                      const Vec3& X) {
    // The sign is tested before the cast, since a negative index would become a huge one. The
    // bound on cornerB also covers live, which has the same length after a solve. A failed test
    // yields a zero field.
    const std::int32_t ri = mesh.elements[element].solverRecord;
    if (ri < 0 || static_cast<std::size_t>(ri) >= solution.cornerB.size() ||
        !solution.numbering.live[static_cast<std::size_t>(ri)])
        return {};
    return QuadraticElementField(mesh, solution, element, X);
}

// P is converted to mesh units once, and the search and the interpolation share the result. A
// point in no element gives zero, which the caller cannot tell from a field that vanishes.
Vec3 QuadraticFieldAtPoint(const FemMesh& mesh, const QuadraticSolution& solution, const Vec3& P) {
    const Vec3 X = P * MeshScale;
    const ElementId e = LocatePoint(mesh, X);
    return e == kNull ? Vec3{} : QuadraticFieldIn(mesh, solution, e, X);
}

bool SolveQuadratic(FemMesh& mesh, std::span<const FemMaterial> library, const SolveSettings& settings,
                    std::atomic<bool>& flag, const Reporter& report, QuadraticSolution& solution,
                    SolveStats* stats) {
    // Clearing first means that a solve which stops early cannot leave the previous result in
    // place.
    solution = QuadraticSolution{};
    // The order is set on a copy, so the caller's settings stay unchanged and their own order has
    // no effect.
    SolveSettings quadratic = settings;
    quadratic.order = 2;
    return SolveDriver(mesh, library, quadratic, flag, report, stats, &solution);
}

} // namespace fw
