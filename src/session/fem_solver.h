// FemSolver: the Session's solver settings, material library and the solver's continue flag.
#pragma once

#include <atomic>

#include "fem/solve_driver.h"
#include "session/material.h"

namespace fw {

struct Session;

// The readers of the finite-element field; after an unfinished MeshSolve each says once that it sees none.
enum FieldReader : unsigned { kFieldQuery = 1, kFieldDisplay = 2 };

struct FemSolver {
    MaterialLibrary materials;
    Session* session = nullptr;
    std::atomic<bool> continueFlag{true}; // cleared by Break FEM Solution, Stop and fatal solver errors
    double convergence = 0.000001;        // relative tolerance of the conjugate-gradient solves
    int method = 1;                       // 0 direct Cholesky, 1 preconditioned CG, 2 plain CG
    int preconditioner = 1;               // 0 diagonal, 1 incomplete Cholesky, 2 (as 1), -1 none,
                                          // 3 AMG, 4 AMG or incomplete Cholesky by size (linalg/amg.h)
    int threads = 0;                      // threads of the assembly and the solves; 0: one per core (at most 8)
    SolveStats* statsSink = nullptr;      // when set (benchmarks), receives what each solve measured
    bool vectorPotentialOnly = false;     // benchmarks: the three components of A even with soft materials
    // Whether the B values in the mesh are those of a MeshSolve that ran to its end. Cleared when a
    // MeshSolve starts (and by Reset), set when it computed B everywhere; a failed, refused or broken
    // solve leaves it clear, so that nothing reads a half-done or stale solution. Read by the display
    // on the user-interface thread.
    std::atomic<bool> solutionFinished{false};
    std::atomic<unsigned> unfinishedSaid{0}; // FieldReader bits that have said so since that MeshSolve
};

// Whether the finite-element field may be read: the runner's `solved` flag is set and the last
// MeshSolve finished. Charge sheets do not depend on it.
inline bool FemFieldReady(const FemSolver& solver, bool solved) {
    return solved && solver.solutionFinished;
}

// True once per unfinished MeshSolve for each reader, so that it says (once) that it sees no
// finite-element field; false while the field is ready or nothing was solved.
inline bool FirstToSayUnfinished(FemSolver& solver, bool solved, FieldReader reader) {
    if (!solved || solver.solutionFinished) return false;
    return (solver.unfinishedSaid.fetch_or(reader) & reader) == 0;
}

// Forgets the solution: a MeshSolve is starting or the mesh is gone.
inline void ForgetSolution(FemSolver& solver) {
    solver.solutionFinished = false;
    solver.unfinishedSaid = 0;
}

} // namespace fw
