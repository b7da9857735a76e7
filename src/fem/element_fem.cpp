// The elements' solver records and the element matrix of linear tetrahedra.
#include "fem/element_fem.h"

#include <utility>

#include "charge/charge_polygons.h"
#include "fem/fem_mesh.h"
#include "mesh/mesh.h"
#include "mesh/predicates.h"

namespace fw {

void ResetFemMesh(FemMesh& mesh) {
    ResetMesh(mesh);
    mesh.solverRecords.clear();
    mesh.chargeSheets.clear();
    mesh.order = 1;
    mesh.quadratic.reset();
}

bool FemMesh::appendPolygon(const Vec3& mu0M, std::span<const Vec3> points, int shapeID) {
    return AppendChargePolygon(chargeSheets, mu0M, points, shapeID) > 0 && chargeSheets.back().sigma != 0.0;
}

std::int32_t CreateElementFem(FemMesh& mesh, std::int32_t element) {
    Tetrahedron& t = mesh.elements[element];
    auto& records = mesh.solverRecords.records;
    ElementFem fresh;
    fresh.element = element;
    const auto old = t.solverRecord;
    if (old != kNull && static_cast<std::size_t>(old) < records.size() &&
        records[static_cast<std::size_t>(old)].element == element) {
        records[static_cast<std::size_t>(old)] = fresh; // the old record goes, a new one takes its place
        return old;
    }
    records.push_back(fresh);
    t.solverRecord = static_cast<std::int32_t>(records.size() - 1);
    return t.solverRecord;
}

void AssignElementMaterial(FemMesh& mesh, std::int32_t element, int materialIndex) {
    if (ElementFem* r = SolverRecordOf(mesh, element)) r->material = materialIndex;
}

void CreateSolverRecords(FemMesh& mesh) {
    auto& records = mesh.solverRecords.records;
    records.clear();
    records.reserve(static_cast<std::size_t>(mesh.elements.size()));
    mesh.elements.forEach([&](ElementId e) {
        Tetrahedron& t = mesh.elements[e];
        ElementFem& r = records.emplace_back();
        r.element = e;
        r.material = t.region;
        t.solverRecord = static_cast<std::int32_t>(records.size() - 1);
    });
}

ElementFem* SolverRecordOf(FemMesh& mesh, std::int32_t element) {
    const auto i = mesh.elements[element].solverRecord;
    auto& records = mesh.solverRecords.records;
    if (i == kNull || static_cast<std::size_t>(i) >= records.size()) return nullptr;
    ElementFem& r = records[static_cast<std::size_t>(i)];
    return r.element == element ? &r : nullptr;
}

const ElementFem* SolverRecordOf(const FemMesh& mesh, std::int32_t element) {
    return SolverRecordOf(const_cast<FemMesh&>(mesh), element);
}

const FemMaterial* MaterialOf(const ElementFem& record, std::span<const FemMaterial> library) {
    if (record.material < 0 || library.empty()) return nullptr;
    const std::size_t i = static_cast<std::size_t>(record.material);
    return &library[i < library.size() ? i : library.size() - 1];
}

bool IsOuterBoundaryVertex(const Mesh& mesh, std::int32_t vertex) {
    const auto& ids = mesh.vertices[static_cast<std::size_t>(vertex)].boundaryIDs;
    // Ascending: an air-box side, if any, comes first after non-positive IDs.
    for (int id : ids) {
        if (id > kLastAirBoxSide) break;
        if (id >= 1) return true;
    }
    return false;
}

void SortNodes(const Mesh& mesh, std::int32_t element, std::array<std::int32_t, 4>& nodes,
               std::array<std::uint8_t, 4>& slots) {
    const Tetrahedron& t = mesh.elements[element];
    for (int k = 0; k < 4; ++k) {
        nodes[static_cast<std::size_t>(k)] = mesh.vertices[static_cast<std::size_t>(t.v[k])].solverIndex;
        slots[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(k);
    }
    for (int pass = 0; pass < 3; ++pass)
        for (std::size_t k = 0; k + 1 < 4; ++k)
            if (static_cast<std::uint32_t>(nodes[k]) > static_cast<std::uint32_t>(nodes[k + 1])) {
                std::swap(nodes[k], nodes[k + 1]);
                std::swap(slots[k], slots[k + 1]);
            }
}

void ComputeElementMatrix(const Mesh& mesh, ElementFem& r) {
    const Tetrahedron& t = mesh.elements[r.element];
    // 1. (solver index, slot) pairs sorted by index, unsigned, by a bubble sort (equal indices keep order).
    SortNodes(mesh, r.element, r.nodes, r.vertexSlots);
    // 2. Positions in sorted order.
    Vec3 P[4];
    for (std::size_t k = 0; k < 4; ++k) P[k] = mesh.vertices[static_cast<std::size_t>(t.v[r.vertexSlots[k]])].position;

    // 3. The cofactors. With D = det[P1-P0; P2-P0; P3-P0] (the 4x4 determinant of the rows (1, P_k)),
    // lambda_k = (a_k + b_k . X) / D, where b_k is D times grad lambda_k:
    //   b_1 = (P2-P0) x (P3-P0), b_2 = (P3-P0) x (P1-P0), b_3 = (P1-P0) x (P2-P0), b_0 = (P3-P1) x (P2-P1),
    // and a_k = -b_k . P_j for any other vertex j (lambda_k vanishes there). Edge differences keep the
    // products accurate far from the origin.
    const Vec3 e1 = P[1] - P[0], e2 = P[2] - P[0], e3 = P[3] - P[0];
    Vec3 b[4] = {Cross(P[3] - P[1], P[2] - P[1]), Cross(e2, e3), Cross(e3, e1), Cross(e1, e2)};
    double a[4] = {-Dot(b[0], P[1]), -Dot(b[1], P[0]), -Dot(b[2], P[0]), -Dot(b[3], P[0])};
    // 4. Orient3d(P1, P2, P3, P0) has the sign of D: make the coefficients those of the positive det.
    if (Orient3d(P[1], P[2], P[3], P[0]) < 0) {
        for (int k = 0; k < 4; ++k) {
            b[k] = -b[k];
            a[k] = -a[k];
        }
    }
    for (std::size_t k = 0; k < 4; ++k) {
        r.coefficients[k] = a[k];
        r.coefficients[4 + k] = b[k].x;
        r.coefficients[8 + k] = b[k].y;
        r.coefficients[12 + k] = b[k].z;
    }
    // 5. S_kl = b_k . b_l.
    for (int k = 0; k < 4; ++k)
        for (int l = k; l < 4; ++l)
            r.products[static_cast<std::size_t>(kProductIndex[k][l])] =
                b[k].x * b[l].x + b[k].y * b[l].y + b[k].z * b[l].z;
    // 6. Rows and columns of outer-boundary vertices zeroed.
    for (int k = 0; k < 4; ++k) {
        if (!IsOuterBoundaryVertex(mesh, t.v[r.vertexSlots[static_cast<std::size_t>(k)]])) continue;
        for (int l = 0; l < 4; ++l) r.products[static_cast<std::size_t>(kProductIndex[k][l])] = 0.0;
    }
}

} // namespace fw
