// The magnetic scalar potential formulation, which the solve driver uses when some element's relative
// permeability is not 1 (soft material, or a magnet with a recoil permeability). Its unit
// (linear_formulation.cpp) runs these steps behind the interface of formulation.h.
//
// Without current, curl H = 0, so H = -grad(phi) with phi linear on each tetrahedron (one unknown per
// vertex), and div B = 0 with B = mu0 (mu_r H + M) reads, for every vertex function v,
//   sum_e vol mu_r grad(phi) . grad(v) = sum_e vol M . grad(v).
// Its natural boundary condition is B . n = 0, the condition that A = 0 on the air box imposes in the
// vector-potential solve, so phi is left free on the box and one vertex is pinned to fix the constant.
// Unlike the three independent components of A weighted by 1/mu_r, this keeps tangential H and normal B
// continuous where mu_r jumps.
//
// With current densities the potential is the reduced one: H = Hs - grad(phi), Hs the field of the
// currents in free space (the vector-potential solve with every mu_r = 1 and M = 0, exact there), and
//   sum_e vol mu_r grad(phi) . grad(v) = sum_e vol (mu_r Hs + M) . grad(v).
//
// In the element terms (b_k = det grad(lambda_k), det = 6 vol, mesh units) an element adds
// mu_r (b_k . b_l) / (6 det) to entry (k, l) and (M + mu_r Hs) . b_k / 6 to row k; phi comes out in
// A/m times mesh units and B = mu0 (M + mu_r (Hs - sum_k phi_k b_k / det)) in tesla, constant per element.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "fem/assembly.h"
#include "fem/element_fem.h"
#include "linalg/sparse.h"

namespace fw {

class WorkerPool;

// Some live element's material has mu other than 1 (materials: one entry per solver record).
bool HasSoftMaterial(const Mesh& mesh, const std::vector<FemMaterial>& materials);
// Some live element's material carries a current density.
bool HasCurrent(const Mesh& mesh, const std::vector<FemMaterial>& materials);
// The smallest and largest mu of the live elements' materials.
void PermeabilityRange(const Mesh& mesh, const std::vector<FemMaterial>& materials, double& low,
                       double& high);

// The solver index pinned to phi = 0: that of the first outer-boundary vertex of the vertex list, or 0
// when no vertex lies on the air box. n must be positive.
std::uint32_t PinnedIndex(const Mesh& mesh, std::uint32_t n);

// Row i: for each element of i's incidence list, mu b_k . b_l / (6 det) at column nodes_l, summed per
// column in list order; the pinned row is the unit row and no other row stores the pinned column. False
// (rows so far kept) when continueFlag is cleared while rows are built.
bool AssembleScalarStiffness(const FemMesh& mesh, const std::vector<FemMaterial>& materials,
                             const IncidenceLists& incidence, std::uint32_t n, std::uint32_t pinned,
                             const std::atomic<bool>& continueFlag, SparseMatrix& a, WorkerPool* pool);

// Row p: sum over the elements holding p of (M + mu Hs) . b_k / 6; 0 at the pinned index. sourceH (one
// entry per solver record, A/m) may be null when there is no current.
SparseVector AssembleScalarForcing(const FemMesh& mesh, const std::vector<FemMaterial>& materials,
                                   const IncidenceLists& incidence, std::uint32_t n, std::uint32_t pinned,
                                   const Vec3* sourceH, WorkerPool* pool);

// Hs = curl(A) / mu0 per solver record from the dense potentials of the free-space solve (B in tesla
// as ComputeElementB gives it, divided by mu0); zero for records left behind by deleted elements.
std::vector<Vec3> SourceFieldH(const FemMesh& mesh, const double* ax, const double* ay, const double* az,
                               WorkerPool* pool);

// B = mu0 (M + mu (Hs - sum_k phi_k b_k / det)) into every live element's record.
void ComputeElementBFromPotential(FemMesh& mesh, const std::vector<FemMaterial>& materials, const double* phi,
                                  const Vec3* sourceH, WorkerPool* pool);

} // namespace fw
