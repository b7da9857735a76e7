// FemSolver: the Session's solver settings, material library and the solver's continue flag.
#pragma once

#include <atomic>

#include "fem/solve_driver.h"
#include "session/material.h"

namespace fw {

struct Session;

struct FemSolver {
    MaterialLibrary materials;
    Session* session = nullptr;
    std::atomic<bool> continueFlag{true}; // cleared by Break FEM Solution, Stop and fatal solver errors
    double convergence = 0.000001;        // relative tolerance of the conjugate-gradient solves
    int method = 1;                       // 0 direct Cholesky, 1 preconditioned CG, 2 plain CG
    int preconditioner = 1;               // 0 diagonal, 1 incomplete Cholesky, 2 (as 1), -1 none
    int threads = 0;                      // threads of the assembly and the solves; 0: one per core (at most 8)
    SolveStats* statsSink = nullptr;      // when set (benchmarks), receives what each solve measured
    bool vectorPotentialOnly = false;     // benchmarks: the three components of A even with soft materials
};

} // namespace fw
