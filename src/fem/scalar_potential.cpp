// Assembly, source field and flux density of the magnetic scalar potential. Rows and forcing entries are
// sums of their element contributions in incidence-list order, so any number of threads gives the same
// numbers.
#include "fem/scalar_potential.h"

#include <algorithm>

#include "fem/fem_mesh.h"
#include "fem/row_assembly.h"
#include "fem/solve_common.h"
#include "linalg/worker_pool.h"
#include "mesh/mesh.h"

namespace fw {

namespace {

using solve::kElementBlock;

// Walks the mesh's elements rather than the records, so a record left behind by a deleted element
// has no say in the choice of formulation. An element with a negative record index, or an index
// past the end of materials, is skipped without notice.
template <class F>
void ForEachLiveMaterial(const Mesh& mesh, const std::vector<FemMaterial>& materials, F&& f) {
    mesh.elements.forEach([&](ElementId e) {
        const std::int32_t ri = mesh.elements[e].solverRecord;
        if (ri >= 0 && static_cast<std::size_t>(ri) < materials.size())
            f(materials[static_cast<std::size_t>(ri)]);
    });
}

} // namespace

bool HasSoftMaterial(const Mesh& mesh, const std::vector<FemMaterial>& materials) {
    bool soft = false;
    // The comparison is exact: a recoil permeability of 1.05 counts as soft, and so does any mu
    // below 1. Without live elements the answer stays false.
    ForEachLiveMaterial(mesh, materials, [&](const FemMaterial& m) { soft = soft || m.mu != 1.0; });
    return soft;
}

bool HasCurrent(const Mesh& mesh, const std::vector<FemMaterial>& materials) {
    bool current = false;
    ForEachLiveMaterial(mesh, materials, [&](const FemMaterial& m) { current = current || m.j != Vec3(); });
    return current;
}

void PermeabilityRange(const Mesh& mesh, const std::vector<FemMaterial>& materials, double& low,
                       double& high) {
    bool first = true;
    low = high = 1.0;
    ForEachLiveMaterial(mesh, materials, [&](const FemMaterial& m) {
        // The first material replaces the starting 1.0 instead of being compared with it, so mu
        // values of 5 and 1000 give 5 to 1000, not 1 to 1000. The 1.0 survives only when no
        // material is visited.
        low = first ? m.mu : std::min(low, m.mu);
        high = first ? m.mu : std::max(high, m.mu);
        first = false;
    });
}

std::uint32_t PinnedIndex(const Mesh& mesh, std::uint32_t n) {
    for (std::size_t v = 0; v < mesh.vertices.size(); ++v) {
        const int i = mesh.vertices[v].solverIndex;
        if (i >= 0 && static_cast<std::uint32_t>(i) < n &&
            IsOuterBoundaryVertex(mesh, static_cast<VertexId>(v)))
            return static_cast<std::uint32_t>(i);
    }
    // Fixing any one unknown removes the free constant, so index 0 serves as well as a boundary
    // vertex; it exists only if n is positive.
    return 0;
}

bool AssembleScalarStiffness(const FemMesh& mesh, const std::vector<FemMaterial>& materials,
                             const IncidenceLists& incidence, std::uint32_t n, std::uint32_t pinned,
                             const std::atomic<bool>& continueFlag, SparseMatrix& a, WorkerPool* pool) {
    const auto& records = mesh.solverRecords.records;
    return AssembleRows(n, continueFlag, a, pool, [&](std::size_t i, std::vector<RowEntry>& entries) {
        // The four gradients of an element sum to zero, so without this row a constant potential
        // would satisfy the homogeneous system and the matrix would be singular.
        if (i == pinned) { // the pinned potential's unit row
            entries.push_back({pinned, 1.0});
            return;
        }
        for (std::size_t t = incidence.start[i]; t < incidence.start[i + 1]; ++t) {
            const std::int32_t ri = incidence.record[t];
            const ElementFem& r = records[static_cast<std::size_t>(ri)];
            const int k = PositionOf(r, i);
            // PositionOf gives 4 for a record that does not hold i, and 4 is no valid corner for
            // GradientOf.
            if (k == 4) continue;
            // Each b carries one factor det and the volume is det / 6, which leaves 1 / (6 det).
            // With det = 6 (volume 1) and mu = 2, w is 2 / 36, and the 36 in b_k . b_l cancels it
            // to 2 grad . grad.
            const double det = mesh.elements[r.element].determinant;
            // mu grad(lambda_k) . grad(lambda_l) vol = mu b_k . b_l / (6 det)
            const double w = materials[static_cast<std::size_t>(ri)].mu / (det * 6.0);
            const Vec3 bk = GradientOf(r, k);
            for (int l = 0; l < 4; ++l) {
                const auto column = static_cast<std::uint32_t>(r.nodes[static_cast<std::size_t>(l)]);
                // The pinned potential is 0, so dropping its column needs no correction on the
                // right-hand side, and it keeps the matrix symmetric for the Cholesky and CG
                // solvers.
                if (column == pinned) continue;
                entries.push_back({column, w * Dot(bk, GradientOf(r, l))});
            }
        }
    });
}

SparseVector AssembleScalarForcing(const FemMesh& mesh, const std::vector<FemMaterial>& materials,
                                   const IncidenceLists& incidence, std::uint32_t n, std::uint32_t pinned,
                                   const Vec3* sourceH, WorkerPool* pool) {
    const auto& records = mesh.solverRecords.records;
    // The 0 left at the pinned entry pairs with the unit row of AssembleScalarStiffness and makes
    // that potential 0, so both calls must get the same pinned index.
    return AssembleLoad(
        n, pool, [&](std::size_t p) { return p == pinned; },
        [&](std::size_t p) {
            double sum = 0.0;
            for (std::size_t t = incidence.start[p]; t < incidence.start[p + 1]; ++t) {
                const std::int32_t ri = incidence.record[t];
                const ElementFem& r = records[static_cast<std::size_t>(ri)];
                const int k = PositionOf(r, p);
                if (k == 4) continue;
                const FemMaterial& mat = materials[static_cast<std::size_t>(ri)];
                // vol (M + mu Hs) . grad(lambda_k) = (M + mu Hs) . b_k / 6
                Vec3 source = mat.m;
                // Only Hs is scaled by mu; M enters as it stands.
                if (sourceH) source += sourceH[static_cast<std::size_t>(ri)] * mat.mu;
                sum += Dot(source, GradientOf(r, k)) / 6.0;
            }
            return sum;
        });
}

std::vector<Vec3> SourceFieldH(const FemMesh& mesh, const double* ax, const double* ay, const double* az,
                               WorkerPool* pool) {
    const auto& records = mesh.solverRecords.records;
    std::vector<Vec3> h(records.size());
    ForEachBlock(pool, records.size(), kElementBlock, [&](std::size_t begin, std::size_t end, std::size_t) {
        for (std::size_t i = begin; i < end; ++i) {
            const ElementFem& r = records[i];
            // A skipped record keeps the zero vector, so h stays indexed by record, as the forcing
            // and the flux density read it.
            if (!IsLiveRecord(mesh, r, i)) continue;
            const double det = mesh.elements[r.element].determinant;
            const Vec3 curl = CurlSum(r, ax, ay, az); // B = curl A of the linear interpolant, times det
            const double s = 1.0 / (det * kMu0);
            h[i] = {curl.x * s, curl.y * s, curl.z * s};
        }
    });
    return h;
}

// phi is dense and indexed by solver index, the pinned entry included. Adding a constant to it
// leaves B unchanged up to rounding, so the choice of pinned vertex does not matter here. sourceH
// must be the field that went into the forcing, because phi then holds only the reduced part of H.
void ComputeElementBFromPotential(FemMesh& mesh, const std::vector<FemMaterial>& materials, const double* phi,
                                  const Vec3* sourceH, WorkerPool* pool) {
    auto& records = mesh.solverRecords.records;
    ForEachBlock(pool, records.size(), kElementBlock, [&](std::size_t begin, std::size_t end, std::size_t) {
        for (std::size_t i = begin; i < end; ++i) {
            ElementFem& r = records[i];
            if (!IsLiveRecord(mesh, r, i)) continue;
            const double det = mesh.elements[r.element].determinant;
            Vec3 grad; // det grad(phi)
            for (int k = 0; k < 4; ++k)
                grad +=
                    GradientOf(r, k) * phi[static_cast<std::size_t>(r.nodes[static_cast<std::size_t>(k)])];
            const FemMaterial& mat = materials[i];
            Vec3 h = grad * (-1.0 / det);
            if (sourceH) h += sourceH[i];
            // With M = 1e6, mu = 1.05 and h = -4e5 A/m along one axis, the bracket is 5.8e5 A/m
            // and B about 0.73 T.
            r.B = (mat.m + h * mat.mu) * kMu0;
        }
    });
}

} // namespace fw
