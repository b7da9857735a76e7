// FemMesh: the Session's mesh together with the elements' solver records, which belong to the solver.
// The mesher knows only the Mesh; an element names its record by Tetrahedron::solverRecord.
#pragma once

#include <memory>

#include "charge/charge_sheet.h"
#include "fem/element_fem.h"
#include "mesh/mesh.h"

namespace fw {

struct QuadraticSolution;

struct FemMesh : Mesh, Mesh::ChargeSheetSink {
    explicit FemMesh(Reporter r = {}) : Mesh(std::move(r)) { chargeSink = this; }
    // The elements' solver records (Tetrahedron::solverRecord indexes them), made by painting.
    ElementFemStore solverRecords;
    // The charge sheets of the charge structures, in creation order.
    ChargeSheetList chargeSheets;
    // FEM_ORDER: 1 solves with linear tetrahedra, 2 with quadratic (10-node) ones. Reset sets it back to 1.
    int order = 1;
    // The last quadratic solve's potentials and per-element corner B, from which the point queries take
    // the element's own field; null after a linear solve and whenever the mesh or its painting changes.
    std::shared_ptr<const QuadraticSolution> quadratic;

    bool appendPolygon(const Vec3& mu0M, std::span<const Vec3> points, int shapeID) override;
};

// Record `index` belongs to a live element that names it (an element deleted after painting leaves its
// record behind).
inline bool IsLiveRecord(const Mesh& mesh, const ElementFem& r, std::size_t index) {
    return r.element != kNull && mesh.elements.alive(r.element) &&
           mesh.elements[r.element].solverRecord == static_cast<std::int32_t>(index);
}

// ResetMesh, and the solver records, charge sheets and quadratic solution dropped with the elements;
// the order goes back to 1.
void ResetFemMesh(FemMesh& mesh);

} // namespace fw
