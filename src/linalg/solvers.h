// The linear solvers of the finite-element system: the preconditioners, the (preconditioned)
// conjugate-gradient methods and the direct Cholesky factorisation with its substitutions.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "host/host.h"
#include "linalg/compressed.h"
#include "linalg/sparse.h"

namespace fw {

class WorkerPool;

// Preconditioner kinds (the FemSolver setting): 2 (incomplete Gram-Schmidt) is built as 1; -1 is none.
constexpr int kDiagonalPreconditioner = 0;
constexpr int kCholeskyPreconditioner = 1;

// --- Preconditioners (preconditioner.cpp) -------------------------------------------------------

// Incomplete Cholesky factor without fill-in, in place on the rows of f (a copy of A): entry (i, j),
// j < i, becomes L_ij and (j, i) holds the same value; the diagonal entries keep A_ii. d receives the
// inverse factor diagonal, d_i = 1 / L_ii. False, without a message, when f is not square or a pivot
// is not positive (a diagonal entry that is not stored counts as zero).
bool IncompleteCholesky(SparseMatrix& f, SparseVector& d);

struct Preconditioner {
    int kind = kDiagonalPreconditioner; // the kind used, which the solve texts name
    SparseMatrix factor;                // the incomplete Cholesky factor; empty for the diagonal
    SparseVector invDiag;               // D
};

// Builds the preconditioner of A, retrying the incomplete Cholesky factor with growing diagonal
// shifts and falling back to the diagonal (for this solve only). Status texts go to part 2, the retry
// lines to the output list.
Preconditioner BuildPreconditioner(const SparseMatrix& a, int kind, const Reporter& report);

// --- Conjugate gradients (conjugate_gradient.cpp) -----------------------------------------------

struct CgSystem {
    SparseMatrix A;       // the system matrix
    SparseVector b;       // right-hand side
    SparseVector invDiag; // D of the preconditioner
    SparseMatrix factor;  // the incomplete Cholesky factor (empty for the diagonal preconditioner)
    SparseVector x;       // solution; the empty vector (all zeros) on entry
    int kind = kDiagonalPreconditioner;
    int iterations = 0;                              // output
    // At most this many iterations (0: no bound); stalled is set when the solve stopped there without
    // converging (output), so that a stagnating solve cannot go on for ever.
    int maxIterations = 0;
    bool stalled = false;
    double tolerance = 0.000001;                     // the FemSolver convergence
    const std::atomic<bool>* continueFlag = nullptr; // the FemSolver continue flag; null: never cleared
};

// z = M^-1 r: D * r element-wise for kind 0, the two triangular sweeps of the factor for kind 1, r
// itself for any other kind.
SparseVector ApplyPreconditioner(const CgSystem& system, const SparseVector& r);

// True, with stalled set, when a solve has made maxIterations iterations (k) and would go on.
inline bool AtIterationBound(CgSystem& system, int k) {
    if (system.maxIterations <= 0 || k < system.maxIterations) return false;
    system.stalled = true;
    return true;
}

// Preconditioned CG: fresh residual every 50 iterations, stops when r.z <= tol^2 (r0.z0), when the
// continue flag is clear after an iteration, or (stalled) after maxIterations. Fills x and iterations.
void SolvePcg(CgSystem& system);
// Plain CG: stops when r.r <= tol^2 (r0.r0), when the continue flag is clear or after maxIterations.
void SolveCg(CgSystem& system);

// The compressed forms the kernels of SolvePcg and SolveCg run on, made from a system's A and
// preconditioner (kind, factor, invDiag). Making them costs about as much as ten iterations; a
// caller that solves several right-hand sides with one matrix and preconditioner (the three
// components of the field) makes them once and passes them to every solve.
struct CompiledSystem {
    bool usable = false; // false when A or the preconditioner does not fit the kernels
    int kind = kDiagonalPreconditioner;
    CompressedMatrix a;
    std::vector<double> diagonal; // D dense, for kind 0
    TriangularSweeps sweeps;      // for kind 1
};

// Without the preconditioner (for SolveCg only) just A is compiled.
// wholeLevels: schedule the preconditioner's sweeps for several threads (SolvePcgBlocked with a pool).
CompiledSystem CompileSystem(const CgSystem& system, bool withPreconditioner = true,
                             bool wholeLevels = false);
// As above, on compiled forms of this system's A and preconditioner.
void SolvePcg(CgSystem& system, const CompiledSystem& compiled);
void SolveCg(CgSystem& system, const CompiledSystem& compiled);

// The same two methods on several threads (pool may be null): the vector kernels run over a fixed
// partition of the rows and each dot product adds its blocks' partial sums in block order, so the
// results are the same for any number of threads (they differ from SolvePcg's only in that grouping).
void SolvePcgBlocked(CgSystem& system, const CompiledSystem& compiled, WorkerPool* pool);
void SolveCgBlocked(CgSystem& system, const CompiledSystem& compiled, WorkerPool* pool);

// The same two methods written with the record operations of sparse.h, one fresh vector per
// intermediate result. SolvePcg and SolveCg run compressed in-place kernels with identical arithmetic,
// and hand over to these as soon as a step meets a value that is not finite (for example the 0/0 step
// of a right-hand side without entries), where stored and unstored zeros differ.
void SolvePcgReference(CgSystem& system);
void SolveCgReference(CgSystem& system);

// --- Direct method (cholesky.cpp) ---------------------------------------------------------------

// Up-looking Cholesky factorisation with fill-in, in place: row i of m becomes row i of U (U_ii and
// U_ij for j > i; only the entries of m with index >= i are read), diag_i = U_ii. A pivot <= 0 shows
// "QCholesky() Failed!" and returns false, leaving the rows before it factorised and the rest as they
// were.
bool QCholesky(SparseMatrix& m, SparseVector& diag, const Reporter& report);

// Forward substitution with L = Transpose(U), back substitution with U, for three right-hand sides.
std::array<SparseVector, 3> SolveCholesky3(const SparseMatrix& u, const SparseMatrix& l,
                                           const SparseVector& diag, const SparseVector& b1,
                                           const SparseVector& b2, const SparseVector& b3);
SparseVector SolveCholesky(const SparseMatrix& u, const SparseMatrix& l, const SparseVector& diag,
                           const SparseVector& b);

// The direct method as the solve driver runs it: QCholesky applied to P A P^T, P a fill-reducing
// nested-dissection order, with U kept compressed. The solutions equal those of the natural order
// to rounding.
struct CholeskyFactor {
    std::vector<std::uint32_t> order;    // order[k] = the original index of permuted index k
    std::vector<std::uint32_t> position; // its inverse: position[order[k]] = k
    CompressedMatrix u;                  // rows of U of the permuted matrix
    std::vector<double> diag;            // U_ii
};

// False after "QCholesky() Failed!" (non-square or a pivot <= 0).
bool FactorCholesky(const SparseMatrix& a, CholeskyFactor& factor, const Reporter& report);
std::array<SparseVector, 3> SolveCholesky3(const CholeskyFactor& factor, const SparseVector& b1,
                                           const SparseVector& b2, const SparseVector& b3);
SparseVector SolveCholesky(const CholeskyFactor& factor, const SparseVector& b);

} // namespace fw
