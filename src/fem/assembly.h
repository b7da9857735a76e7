// Assembly of the finite-element system of the nodal vector-potential formulation: one degree of freedom
// per vertex and Cartesian component, all three components sharing one stiffness matrix
// sum (1/mu) grad(lambda_k) . grad(lambda_l) volume, the air box's outer surface held at A = 0.
//
// The linear vector-potential unit (linear_formulation.cpp) hands these steps to the solve driver; every
// other formulation brings its own behind the same interface (formulation.h).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "fem/element_fem.h"
#include "host/host.h"
#include "linalg/sparse.h"

namespace fw {

class WorkerPool;

// For every solver index, the solver records of the elements holding it: for every element in
// element-list order and every vertex slot 0..3, the element goes to the list of that vertex's index.
struct IncidenceLists {
    std::vector<std::size_t> start;  // list of index i: record[start[i] .. start[i+1])
    std::vector<std::int32_t> record; // indices into the Mesh's solver records
};
IncidenceLists BuildIncidenceLists(const Mesh& mesh, std::uint32_t n);

// One entry per solver record (by record index): the values of the record's material now; a record
// that names no material gets mu = 0 (callers check MaterialOf first).
std::vector<FemMaterial> ElementMaterials(const FemMesh& mesh, std::span<const FemMaterial> library);

// Row i of A: for each element of i's incidence list, with w = 1 / (mu det 6), w S_kl added at column
// nodes_l (k the sorted position holding i), in list order; exact zeros are not stored. Rows go to a.
// False (rows so far kept) when continueFlag is cleared while rows are built.
bool AssembleStiffness(const FemMesh& mesh, const std::vector<FemMaterial>& materials,
                       const IncidenceLists& incidence, std::uint32_t n,
                       const std::atomic<bool>& continueFlag, SparseMatrix& a, WorkerPool* pool);

// Replaces the row of every outer-boundary vertex by the unit row (1.0 on the diagonal only).
void ApplyOuterBoundary(const Mesh& mesh, SparseMatrix& a);

// The first row without a stored entry shows "FEM: Stiffness matrix connection error;\nVertex: %d"
// (caption "Fluxwise", error icon), clears continueFlag and gives false.
bool CheckConnections(const SparseMatrix& a, std::atomic<bool>& continueFlag, const Reporter& report);

// Metres per mesh unit: one script unit is metres x 10^exponent / applicationUnits metres long.
double MetresPerMeshUnit(const Mesh& mesh);

// The right-hand sides Fx, Fy, Fz. Every element adds to each of its vertices p (sorted position k)
//   mu0 J V / (4 s) + mu0 / (6 mu) (M x b_k),
// V the element's volume and s the mesh units per metre: the Galerkin load of the current density
// (mu0 J V / 4 with lengths in metres, scaled like the stiffness matrix in mesh units, so that B comes
// out in tesla at any mesh size) and the magnetisation term mu0 V (M/mu) x grad(lambda_k). The entries
// of outer-boundary vertices are 0, so that A = 0 holds there whatever touches the box. Exact zeros are
// not stored.
std::array<SparseVector, 3> AssembleForcing(const FemMesh& mesh, const std::vector<FemMaterial>& materials,
                                            const IncidenceLists& incidence, std::uint32_t n,
                                            WorkerPool* pool);

// B of every live element from the potentials (dense, by solver index): curl of the linear interpolant,
// sum_k A[p_k] x b_k reversed, divided by det.
void ComputeElementB(FemMesh& mesh, const double* ax, const double* ay, const double* az,
                     WorkerPool* pool = nullptr);
// The nodal value of every vertex: the mean B of the elements holding it, each counted once, in
// incidence order (zero for a vertex in none).
void ComputeVertexB(FemMesh& mesh, const IncidenceLists& incidence, WorkerPool* pool = nullptr);

} // namespace fw
