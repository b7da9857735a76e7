// ElementFem: the solver record of a Tetrahedron (barycentric coefficients, gradient products, material,
// flux density), the store the Mesh keeps them in, and the element matrix of linear tetrahedra.
//
// Painting (the mesh build) gives every element a fresh record that names its material:
//   CreateSolverRecords(mesh)  -- for every element in list order: drop the old record, create a new one
//                                 with the material index = the element's region.
// or, element by element,
//   CreateElementFem(mesh, e) then AssignElementMaterial(mesh, e, materialIndex).
// The solve driver fills the rest (ComputeElementMatrix) and writes B.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "common/vec3.h"
#include "model/units.h"

namespace fw {

struct Mesh;
struct FemMesh;

// What the solver reads of a Material: relative permeability, current density (A/m^2) and magnetisation
// (A/m). The Session hands the solve its library in this form, in library order.
struct FemMaterial {
    double mu = 1.0;
    Vec3 j;
    Vec3 m;
};

struct ElementFem {
    std::int32_t element = -1; // the Tetrahedron (element-list node) it belongs to
    // Solver indices of the element's vertices, sorted ascending, and for each sorted position the
    // element's own vertex slot (0-3) holding it.
    std::array<std::int32_t, 4> nodes{};
    std::array<std::uint8_t, 4> vertexSlots{};
    // Index of the element's Material in the Session's MaterialLibrary (an index past the end selects
    // the last entry); -1 until painting assigns it. The values are read at every solve, so a material
    // changed after the build is solved with its new values.
    std::int32_t material = -1;
    Vec3 B; // flux density of the element, tesla; written by the solve driver
    // Four groups of four: coefficients[4 * g + k] for sorted position k holds a_k (g = 0), bx_k (1),
    // by_k (2), bz_k (3), so that lambda_k(X) = (a_k + bx_k X.x + by_k X.y + bz_k X.z) / det, det being
    // the element's determinant (six times its volume, mesh units).
    std::array<double, 16> coefficients{};
    // S_kl = b_k . b_l for k <= l in the order S00 S01 S02 S03 S11 S12 S13 S22 S23 S33, rows and columns
    // of outer-boundary vertices zeroed.
    std::array<double, 10> products{};
};

// Position of S_kl (either order) in ElementFem::products.
inline constexpr int kProductIndex[4][4] = {{0, 1, 2, 3}, {1, 4, 5, 6}, {2, 5, 7, 8}, {3, 6, 8, 9}};

inline double ConstantOf(const ElementFem& r, int k) { return r.coefficients[static_cast<std::size_t>(k)]; }
// (bx_k, by_k, bz_k): det times the gradient of lambda_k.
inline Vec3 GradientOf(const ElementFem& r, int k) {
    const auto u = static_cast<std::size_t>(k);
    return {r.coefficients[4 + u], r.coefficients[8 + u], r.coefficients[12 + u]};
}
// det times the curl of the linear interpolant of the potentials (dense, by solver index) in the
// record's element: sum_k b_k x A[p_k], summed in sorted-position order.
inline Vec3 CurlSum(const ElementFem& r, const double* ax, const double* ay, const double* az) {
    double bx = 0, by = 0, bz = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        const auto p = static_cast<std::size_t>(r.nodes[k]);
        const Vec3 g = GradientOf(r, static_cast<int>(k));
        bx += az[p] * g.y - ay[p] * g.z;
        by += ax[p] * g.z - az[p] * g.x;
        bz += ay[p] * g.x - ax[p] * g.y;
    }
    return {bx, by, bz};
}
// b_0 .. b_3.
inline std::array<Vec3, 4> GradientsOf(const ElementFem& r) {
    return {GradientOf(r, 0), GradientOf(r, 1), GradientOf(r, 2), GradientOf(r, 3)};
}
inline double ProductOf(const ElementFem& r, int k, int l) {
    return r.products[static_cast<std::size_t>(kProductIndex[k][l])];
}

// The records of a Mesh. Tetrahedron::solverRecord is an index into `records`; an element deleted
// after painting leaves its record behind until the next painting recreates the store.
struct ElementFemStore {
    std::vector<ElementFem> records;
    void clear() { records.clear(); }
};

// Creates the element's record (element recorded, material -1, B zero), replacing any record it had.
// Returns the record's index.
std::int32_t CreateElementFem(FemMesh& mesh, std::int32_t element);
// Names the element's material (a MaterialLibrary index). The element must have a record.
void AssignElementMaterial(FemMesh& mesh, std::int32_t element, int materialIndex);
// Drops every record and gives every element, in element-list order, a new one whose material is the
// element's region.
void CreateSolverRecords(FemMesh& mesh);
// The element's record, or null when it has none.
ElementFem* SolverRecordOf(FemMesh& mesh, std::int32_t element);
const ElementFem* SolverRecordOf(const FemMesh& mesh, std::int32_t element);
// The record's material in the library (an index past the end selects the last entry), or null when it
// names none or the library is empty.
const FemMaterial* MaterialOf(const ElementFem& record, std::span<const FemMaterial> library);

// A vertex carrying a BoundaryID of an air-box side (1 to 6).
bool IsOuterBoundaryVertex(const Mesh& mesh, std::int32_t vertex);

// The element's (solver index, vertex slot) pairs sorted by index ascending: an unsigned comparison in
// a bubble sort, so that equal indices keep their slot order.
void SortNodes(const Mesh& mesh, std::int32_t element, std::array<std::int32_t, 4>& nodes,
               std::array<std::uint8_t, 4>& slots);

// Fills nodes, vertexSlots, coefficients and products from the element's vertices and their solver indices:
// the (solver index, slot) pairs sorted by index ascending (unsigned, stable), the coefficients the
// signed cofactors of the rows (1, P_k) taken for the positive determinant, S_kl = b_k . b_l, and the
// rows and columns of outer-boundary vertices zeroed.
void ComputeElementMatrix(const Mesh& mesh, ElementFem& record);

} // namespace fw
