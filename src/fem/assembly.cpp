// Assembly of the stiffness matrix, its boundary rows and the forcing vectors, row by row. Every row (and
// every forcing entry) is the sum of its element contributions in incidence-list order, so building rows
// on several threads gives the same numbers as building them one after another.
#include "fem/assembly.h"

#include <algorithm>
#include <cmath>

#include "fem/fem_mesh.h"
#include "fem/row_assembly.h"
#include "fem/solve_common.h"
#include "linalg/worker_pool.h"
#include "mesh/mesh.h"

namespace fw {

// Turns the elements' solver records into a linear system for the nodal vector potential, and
// solved potentials back into flux density. BuildIncidenceLists inverts the element-to-vertex
// relation; the stiffness, forcing and vertex-averaging steps then walk the list of one index at a
// time, so a row can be built without looking at another row. Record numbers tie the lists, the
// materials vector and the record store together, so all three must belong to the same state of
// the mesh. ApplyOuterBoundary works on the rows AssembleStiffness has built, and ComputeElementB
// must run before ComputeVertexB, which averages its results.
IncidenceLists BuildIncidenceLists(const Mesh& mesh, std::uint32_t n) {
    IncidenceLists lists;
    // Counts for index i are kept in start[i + 1], so that the running sum below turns start[i]
    // into the beginning of list i. With n = 3 and counts 2, 0, 3 the array goes from 0 2 0 3 to 0
    // 2 2 5: index 1 has an empty list and 5 records are stored in total.
    lists.start.assign(static_cast<std::size_t>(n) + 1, 0);
    // A negative solver index becomes a very large unsigned number here, so the single test
    // against n leaves out both negative indices and those at or past n.
    auto indexOf = [&](VertexId v) {
        return static_cast<std::uint32_t>(mesh.vertices[static_cast<std::size_t>(v)].solverIndex);
    };
    mesh.elements.forEach([&](ElementId e) {
        const Tetrahedron& t = mesh.elements[e];
        if (t.solverRecord == kNull) return;
        for (VertexId v : t.v)
            if (indexOf(v) < n) ++lists.start[indexOf(v) + 1];
    });
    for (std::uint32_t i = 0; i < n; ++i) lists.start[i + 1] += lists.start[i];
    lists.record.resize(lists.start[n]);
    std::vector<std::size_t> fill(lists.start.begin(), lists.start.end() - 1);
    // This pass must skip exactly what the counting pass skipped, or a list would run into its
    // neighbour. Each write moves that index's cursor in fill, while start keeps the list
    // beginnings.
    mesh.elements.forEach([&](ElementId e) {
        const Tetrahedron& t = mesh.elements[e];
        if (t.solverRecord == kNull) return;
        for (VertexId v : t.v)
            if (indexOf(v) < n) lists.record[fill[indexOf(v)]++] = t.solverRecord;
    });
    return lists;
}

std::vector<FemMaterial> ElementMaterials(const FemMesh& mesh, std::span<const FemMaterial> library) {
    const auto& records = mesh.solverRecords.records;
    std::vector<FemMaterial> out(records.size(), FemMaterial{0.0, {}, {}});
    for (std::size_t i = 0; i < records.size(); ++i)
        if (const FemMaterial* m = MaterialOf(records[i], library)) out[i] = *m;
    return out;
}

// The sort has to be stable: entries of one column keep their incoming order, and floating-point
// sums depend on that order. For example (3, 1.0), (1, 2.0), (3, -1.0) stores 2.0 for column 1 and
// nothing for column 3, whose sum is exactly zero. Columns at or past n are consumed but not
// stored.
void SumRowEntries(std::vector<RowEntry>& entries, std::uint32_t n, std::vector<double>& values,
                   std::vector<std::uint32_t>& indices) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const RowEntry& x, const RowEntry& y) { return x.column < y.column; });
    for (std::size_t e = 0; e < entries.size();) {
        double sum = 0.0;
        const std::uint32_t c = entries[e].column;
        for (; e < entries.size() && entries[e].column == c; ++e) sum += entries[e].value;
        if (sum != 0.0 && c < n) {
            values.push_back(sum);
            indices.push_back(c);
        }
    }
}

bool AssembleStiffness(const FemMesh& mesh, const std::vector<FemMaterial>& materials,
                       const IncidenceLists& incidence, std::uint32_t n,
                       const std::atomic<bool>& continueFlag, SparseMatrix& a, WorkerPool* pool) {
    const auto& records = mesh.solverRecords.records;
    return AssembleRows(n, continueFlag, a, pool, [&](std::size_t i, std::vector<RowEntry>& entries) {
        for (std::size_t t = incidence.start[i]; t < incidence.start[i + 1]; ++t) {
            const std::int32_t ri = incidence.record[t];
            const ElementFem& r = records[static_cast<std::size_t>(ri)];
            const int k = PositionOf(r, i);
            if (k == 4) continue; // the element does not hold i
            const double det = mesh.elements[r.element].determinant;
            // The gradients are b / det and the volume is det / 6, so (1/mu) (b_k . b_l / det^2)
            // (det / 6) leaves 1 / (6 mu det) as the factor of S_kl. With mu = 2 and det = 3 that
            // is 1/36.
            const double w = 1.0 / (materials[static_cast<std::size_t>(ri)].mu * det * 6.0);
            for (int l = 0; l < 4; ++l)
                entries.push_back({static_cast<std::uint32_t>(r.nodes[static_cast<std::size_t>(l)]),
                                   w * ProductOf(r, k, l)});
        }
    });
}

// ComputeElementMatrix has zeroed the products of these vertices, which leaves their rows without
// entries until the unit row is put in. Run this before CheckConnections, which would otherwise
// report them as unconnected.
void ApplyOuterBoundary(const Mesh& mesh, SparseMatrix& a) {
    for (std::size_t v = 0; v < mesh.vertices.size(); ++v) {
        const int i = mesh.vertices[v].solverIndex;
        if (i < 0 || static_cast<std::uint32_t>(i) >= a.rows) continue;
        if (!IsOuterBoundaryVertex(mesh, static_cast<VertexId>(v))) continue;
        const double one = 1.0;
        const std::uint32_t index = static_cast<std::uint32_t>(i);
        a.row[index] = FromArrays(a.columns, {&one, 1}, {&index, 1});
    }
}

// Stops at the first empty row, so at most one message appears per call. The number shown is the
// row, that is the solver index, not the position in mesh.vertices.
bool CheckConnections(const SparseMatrix& a, std::atomic<bool>& continueFlag, const Reporter& report) {
    for (std::uint32_t i = 0; i < a.rows; ++i) {
        if (!a.row[i].empty()) continue;
        report.message(Format("FEM: Stiffness matrix connection error;\nVertex: %d", static_cast<int>(i)),
                       "Fluxwise", Icon::Error, Buttons::Ok);
        continueFlag = false;
        return false;
    }
    return true;
}

double MetresPerMeshUnit(const Mesh& mesh) {
    const double scriptUnit = mesh.metres * std::pow(10.0, mesh.exponent) / mesh.applicationUnits;
    return scriptUnit / MeshScale;
}

std::array<SparseVector, 3> AssembleForcing(const FemMesh& mesh, const std::vector<FemMaterial>& materials,
                                            const IncidenceLists& incidence, std::uint32_t n,
                                            WorkerPool* pool) {
    constexpr double mu0 = kMu0;
    // mu0 J V / (4 s) with V = det / 6 and 1/s the metres per mesh unit.
    const double currentScale = mu0 * MetresPerMeshUnit(mesh) / 24.0;
    // Flags are gathered by solver index up front, because the row callbacks know only the index p
    // and not the mesh vertex behind it.
    std::vector<std::uint8_t> outer(n, 0);
    for (std::size_t v = 0; v < mesh.vertices.size(); ++v) {
        const int i = mesh.vertices[v].solverIndex;
        if (i >= 0 && static_cast<std::uint32_t>(i) < n &&
            IsOuterBoundaryVertex(mesh, static_cast<VertexId>(v)))
            outer[static_cast<std::size_t>(i)] = 1;
    }
    const auto& records = mesh.solverRecords.records;
    return AssembleLoad3(
        n, pool, [&](std::size_t p) { return outer[p] != 0; }, // A = 0 on the air box
        [&](std::size_t p) {
            double fx = 0.0, fy = 0.0, fz = 0.0;
            for (std::size_t t = incidence.start[p]; t < incidence.start[p + 1]; ++t) {
                const std::int32_t ri = incidence.record[t];
                const ElementFem& r = records[static_cast<std::size_t>(ri)];
                const FemMaterial& mat = materials[static_cast<std::size_t>(ri)];
                const double jw = currentScale * mesh.elements[r.element].determinant;
                // Volume times gradient is (det / 6) (b / det) = b / 6, so the determinant cancels
                // and the magnetisation term, unlike the current term, needs no length scale.
                const double R = mu0 / (mat.mu * 6.0);
                const Vec3& J = mat.j;
                const Vec3& M = mat.m;
                for (int k = 0; k < 4; ++k) {
                    if (r.nodes[static_cast<std::size_t>(k)] != static_cast<std::int32_t>(p)) continue;
                    const Vec3 b = GradientOf(r, k);
                    fx += J.x * jw + R * (M.y * b.z - M.z * b.y);
                    fy += J.y * jw + R * (M.z * b.x - M.x * b.z);
                    fz += J.z * jw + R * (M.x * b.y - M.y * b.x);
                }
            }
            return Vec3(fx, fy, fz);
        });
}

using solve::kElementBlock;

void ComputeElementB(FemMesh& mesh, const double* ax, const double* ay, const double* az, WorkerPool* pool) {
    auto& records = mesh.solverRecords.records;
    ForEachBlock(pool, records.size(), kElementBlock, [&](std::size_t begin, std::size_t end, std::size_t) {
        for (std::size_t i = begin; i < end; ++i) {
            ElementFem& r = records[i];
            if (!IsLiveRecord(mesh, r, i)) continue; // left behind by a deleted element
            const double det = mesh.elements[r.element].determinant;
            const Vec3 curl = CurlSum(r, ax, ay, az);
            // CurlSum returns det times the curl. Dividing each component rounds once, whereas
            // Vec3's operator/ multiplies by a rounded reciprocal and can differ in the last bits.
            r.B = {curl.x / det, curl.y / det, curl.z / det};
        }
    });
}

void ComputeVertexB(FemMesh& mesh, const IncidenceLists& incidence, WorkerPool* pool) {
    const auto& records = mesh.solverRecords.records;
    // A default-constructed IncidenceLists has an empty start, where size() - 1 would wrap; n = 0
    // then gives every vertex a zero value.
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
                         // A plain mean, not weighted by volume: x components 1, 2 and 6 give 3.
                         vertex.nodalValue = count ? Vec3(sum.x / c, sum.y / c, sum.z / c) : Vec3();
                     }
                 });
}

} // namespace fw
