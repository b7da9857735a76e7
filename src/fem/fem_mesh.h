// FemMesh: the Session's mesh together with the elements' solver records, which belong to the solver.
// The mesher knows only the Mesh; an element names its record by Tetrahedron::solverRecord.
#pragma once

#include "fem/element_fem.h"
#include "mesh/mesh.h"

namespace fw {

struct FemMesh : Mesh {
    using Mesh::Mesh;
    // The elements' solver records (Tetrahedron::solverRecord indexes them), made by painting.
    ElementFemStore solverRecords;
};

// ResetMesh, and the solver records dropped with the elements.
void ResetFemMesh(FemMesh& mesh);

} // namespace fw
