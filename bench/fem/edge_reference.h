// The reference for devices with soft materials: lowest-order edge (Whitney, Nedelec) elements for the
// vector potential on the same tetrahedra, curl((1/mu) curl A) = curl(mu0 M / mu), tangential A = 0 on
// the air box (B . n = 0, the condition the solver imposes), no gauge: the singular but consistent system
// goes straight into CG with incomplete Cholesky. It shares no formulation code with the solve driver;
// it agrees with GetDP's edge-element solve on the same meshes (bench/soft_spike/README.md).
#pragma once

#include <span>
#include <vector>

#include "common/vec3.h"
#include "fem/element_fem.h"
#include "fem/fem_mesh.h"

namespace fw {
struct Mesh;
}

namespace fw::bench {

struct EdgeReference {
    std::vector<Vec3> elementB; // by ElementId, tesla
    std::vector<Vec3> vertexB;  // mean over the elements holding the vertex
    std::size_t unknowns = 0, nonzeros = 0;
    int iterations = 0;
    double seconds = 0;
};

// Solves on the mesh's live elements with the materials of their solver records. Currents are not
// supported (the devices that use this have none).
EdgeReference SolveEdgeReference(const FemMesh& mesh, std::span<const FemMaterial> library, double tolerance);

// The linear interpolation of the vertex values at X (script units), as the field queries read B.
Vec3 InterpolateVertexB(const Mesh& mesh, const std::vector<Vec3>& vertexB, const Vec3& X);

} // namespace fw::bench
