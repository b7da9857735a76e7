// Quadratic (10-node) elements on a built and painted Mesh, for both formulations: the three components
// of the vector potential A while every mu is 1, the (reduced) magnetic scalar potential where some mu
// is not (the same equations as the linear elements, scalar_potential.h, with the quadratic shape
// functions). The mesh and its records stay linear; B is linear in each element, kept at the element's
// four corners. Here: the assembly of their systems and the element's own field; their formulation
// units (quadratic_formulation.cpp) hand them to the solve driver, which runs them as it runs the linear
// ones when SolveSettings::order is 2.
//
// What a solve leaves is what the linear solve leaves: each record's B (here the element's mean, its value
// at the centroid) and each vertex's nodal value (the mean over the elements holding the vertex of their
// own B at that vertex); the corner values and the potentials come back in the QuadraticSolution, from
// which QuadraticFieldAtPoint evaluates the element's own field.
#pragma once

#include <array>
#include <atomic>
#include <span>
#include <vector>

#include "fem/element_fem.h"
#include "fem/fem_mesh.h"
#include "fem/quadratic_numbering.h"
#include "fem/solve_driver.h"
#include "linalg/sparse.h"
#include "host/host.h"

namespace fw {

class WorkerPool;

struct QuadraticSolution {
    QuadraticNumbering numbering;
    // Per solver record, B (tesla) at the element's corners by sorted position; zero for records of no
    // live element.
    std::vector<std::array<Vec3, 4>> cornerB;
    // By unknown: the three components of A, or the scalar potential in potential[0] (the source field's
    // vector potential is not kept).
    std::array<std::vector<double>, 3> potential;
};

// The solve driver with settings.order taken as 2: the formulation the materials call for
// (settings.vectorPotentialOnly forces the vector potential) with the settings' method, preconditioner,
// convergence and iteration bound; the driver's stages and texts; stats->vertices counts the unknowns.
// solution is emptied first. True when B was computed everywhere; false when the solve was broken off
// through continueFlag or failed (the flag is then clear).
bool SolveQuadratic(FemMesh& mesh, std::span<const FemMaterial> library, const SolveSettings& settings,
                    std::atomic<bool>& continueFlag, const Reporter& report, QuadraticSolution& solution,
                    SolveStats* stats = nullptr);

// The quadratic stiffness matrix sum_e coefficient_e int grad N_a . grad N_b dV over the live records
// (coefficient: one per solver record). Every row of an unknown with fixed[i] set is the unit row and
// no other row stores its column. False (rows so far kept) when continueFlag is cleared.
bool AssembleQuadraticStiffness(const FemMesh& mesh, const QuadraticNumbering& q,
                                std::span<const double> coefficient, std::span<const std::uint8_t> fixed,
                                const std::atomic<bool>& continueFlag, SparseMatrix& a, WorkerPool* pool);

// The three right-hand sides of the vector potential: every element adds to its unknown a
//   mu0 J V mean(N_a) / s + (mu0 / mu) M x int grad N_a dV
// (s the mesh units per metre, as for the linear elements); 0 at the outer unknowns.
std::array<SparseVector, 3> AssembleQuadraticForcing(const FemMesh& mesh, const QuadraticNumbering& q,
                                                     std::span<const FemMaterial> materials,
                                                     WorkerPool* pool);

// The right-hand side of the scalar potential: sum_e int (M + mu Hs) . grad N_a dV with Hs linear in the
// element (sourceH: four corner values per record, A/m; empty without currents); 0 at the pinned unknown.
SparseVector AssembleQuadraticScalarForcing(const FemMesh& mesh, const QuadraticNumbering& q,
                                            std::span<const FemMaterial> materials,
                                            std::span<const std::array<Vec3, 4>> sourceH,
                                            std::uint32_t pinned, WorkerPool* pool);

// The element's own B at X (mesh units) from its corner values; e must hold a live record.
Vec3 QuadraticElementField(const FemMesh& mesh, const QuadraticSolution& solution, std::int32_t element,
                           const Vec3& X);
// Drops what only the solve needed (the potentials and the edge numbering, about as large again as what
// stays), keeping the corner values and the live flags that the point queries read.
void KeepForQueries(QuadraticSolution& solution);

// The memory a quadratic solve of a mesh of this many elements takes beyond the mesh itself, bytes: the
// system (about 1.35 unknowns and 40 stored entries per element), its preconditioner, the right-hand sides,
// solutions and corner values. Measured on the cube magnet at 0.6 M elements: 1.8 kB per element with
// multigrid, 2.6 kB with incomplete Cholesky; the direct factor's fill is far larger (18 kB per element
// already at 30 k elements, growing with the mesh), so for method 0 this is a lower bound.
double QuadraticSolveBytes(std::size_t elements, int method);

// QuadraticElementField, or zero when e holds no record of the solution (an element the solve did not see).
Vec3 QuadraticFieldIn(const FemMesh& mesh, const QuadraticSolution& solution, std::int32_t element,
                      const Vec3& X);
// The finite-element field at P (script units): the element found by the walk of the field queries,
// then its own field; zero outside the mesh.
Vec3 QuadraticFieldAtPoint(const FemMesh& mesh, const QuadraticSolution& solution, const Vec3& P);

} // namespace fw
