// The solve driver: numbers the unknowns, builds the element records, then for each linear system of
// the formulation assembles and checks its stiffness matrix, builds the preconditioner (or the direct
// factor), assembles the forcing and solves every component, and finally computes B per element and per
// vertex, posting every stage to the status bar and ending early when the continue flag is cleared.
// What the systems are (the vector potential while every mu is 1, the (reduced) magnetic scalar
// potential where some mu is not; linear or quadratic elements) is the formulation's business
// (formulation.h): the driver calls it through one interface and never asks which one runs.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <span>

#include "fem/assembly.h"
#include "fem/element_fem.h"
#include "host/host.h"
#include "linalg/sparse.h"

namespace fw {

struct Mesh;
struct FemMesh;
struct QuadraticSolution;

// The FemSolver settings a solve reads. The driver never writes them back: a preconditioner that falls
// back to the diagonal, or a setting of 2 built as 1, lasts for this solve only.
inline constexpr int kMaxCgIterations = 20000;

struct SolveSettings {
    int method = 1;         // 0 direct Cholesky, 1 preconditioned CG, 2 plain CG
    int preconditioner = 1; // 0 diagonal, 1 incomplete Cholesky, 2 (as 1), -1 none, 3 AMG, 4 by size
    double convergence = 0.000001;
    int threads = 0; // threads of the assembly and the solves; 0: one per core (at most 8)
    // Solve with the three components of A even where mu is not 1 (benchmarks compare the formulations).
    bool vectorPotentialOnly = false;
    // The order of the elements: 1 linear tetrahedra, 2 quadratic (10-node) ones.
    int order = 1;
    // The most iterations one conjugate-gradient solve may take, far above what any device needs (a few
    // hundred with the preconditioner); a solve that stops there without converging ends the MeshSolve
    // with a message instead of running on for ever. 0: no bound.
    int maxIterations = kMaxCgIterations;
};

// What a solve measured (seconds of a steady clock), for benchmarks and tests.
struct SolveStats {
    std::uint32_t vertices = 0; // the unknowns of each system (the vertices for linear elements)
    std::uint32_t elements = 0;
    double prepareSeconds = 0, assemblySeconds = 0, preconditionerSeconds = 0, forcingSeconds = 0;
    double solveSeconds = 0, bSeconds = 0, totalSeconds = 0;
    std::array<int, 3> iterations{}; // the three components of A (with soft materials: of the source field)
    int potentialIterations = 0;     // the magnetic scalar potential
    int formulation = 0;    // 0 vector potential, 1 magnetic scalar potential, 2 reduced scalar potential
    bool completed = false; // B was computed
    int preconditionerUsed = -1;
    int amgLevels = 0;                  // the multigrid hierarchy, when it was used
    double amgOperatorComplexity = 0;
    // When keepSystem is set, the assembled matrix (boundary rows included) and right-hand sides; with
    // soft materials those of the potential (one right-hand side, f[0]).
    bool keepSystem = false;
    SparseMatrix a;
    std::array<SparseVector, 3> f;
};

// Runs the solve on the mesh's elements with the given material library (in library order), with the
// formulation MakeFormulation chooses. Returns whether B was computed for every element and vertex
// (false when it was broken off or failed). With quadratic elements (settings.order 2) the corner
// values and potentials go to *quadratic when it is given (QuadraticFieldAtPoint reads them).
bool SolveDriver(FemMesh& mesh, std::span<const FemMaterial> library, const SolveSettings& settings,
                 std::atomic<bool>& continueFlag, const Reporter& report, SolveStats* stats = nullptr,
                 QuadraticSolution* quadratic = nullptr);


} // namespace fw
