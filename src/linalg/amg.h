// Algebraic multigrid: a smoothed-aggregation hierarchy built from the stiffness matrix alone, applied
// as one symmetric V-cycle per iteration of a preconditioned conjugate-gradient solve. Its iteration
// count stays about flat as the mesh grows, where the incomplete Cholesky factor's grows with the
// number of unknowns; it costs more to set up, so small systems keep the incomplete Cholesky factor.
//
// Every kernel runs over a fixed partition of the rows and every sum has a fixed order, so the hierarchy
// and the solution do not depend on the number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fem/compressed.h"
#include "fem/solvers.h"

namespace fw {

class WorkerPool;

// The preconditioner settings beyond the incomplete Cholesky ones of solvers.h: algebraic multigrid, and
// the choice by size between it and the incomplete Cholesky factor.
constexpr int kAmgPreconditioner = 3;
constexpr int kAutoPreconditioner = 4;

// Systems with at least this many unknowns take algebraic multigrid under the automatic choice (below
// it the incomplete Cholesky factor's cheaper set-up wins; bench_amg measures both).
constexpr std::uint32_t kAmgAutoRows = 60000;

// The most iterations of a multigrid-preconditioned solve; reaching them is a failure, not a result.
constexpr int kAmgMaxIterations = 1000;

// The preconditioner a solve of `rows` unknowns builds for a setting: AUTO becomes AMG from
// kAmgAutoRows on and incomplete Cholesky below; every other setting stays as it is.
int ChoosePreconditioner(int setting, std::uint32_t rows);

// The settings' names as scripts give them ("IC", "AMG", "AUTO", any letter case); false for another.
bool ParsePreconditionerName(std::string_view name, int& setting);

struct AmgLevel {
    CompressedMatrix a;         // the operator of this level
    std::vector<double> weight; // the smoother's diagonal: omega / a_ii (1 / a_ii for decoupled rows)
    CompressedMatrix p;         // prolongation to this level from the next (rows = a.rows)
    CompressedMatrix r;         // restriction, the transpose of p
};

struct AmgHierarchy {
    std::vector<AmgLevel> levels;     // levels[0] holds the system matrix; the last one is solved directly
    std::vector<double> coarseFactor; // dense Cholesky factor (lower, row-major) of the last level
    int sweeps = 1;                   // smoothing sweeps before and after the coarse correction

    std::uint32_t rows() const { return levels.empty() ? 0 : levels.front().a.rows; }
    // Nonzeros of all operators over those of the system matrix.
    double operatorComplexity() const;
    // The storage of every level, the system matrix included.
    std::size_t bytes() const;
};

struct AmgOptions {
    double strength = 0.08; // a_ij is strong when |a_ij| >= strength * sqrt(a_ii a_jj)
    std::uint32_t coarseRows =
        1000; // coarsening stops at this many rows, which a dense Cholesky factor solves
    int maxLevels = 25;
    double maxComplexity = 3.0; // refused when the operators' nonzeros exceed this many times A's
    int sweeps = 1;
};

// Builds the hierarchy of a symmetric positive definite matrix (both triangles stored). False, with the
// reason in `failure`, when the matrix is not square, a diagonal entry is not positive or finite, the
// coarsening stalls or ends (maxLevels) above twice coarseRows, the coarse levels grow denser than
// maxComplexity allows, or the coarsest level is not positive definite.
bool BuildAmg(const SparseMatrix& a, AmgHierarchy& h, std::string& failure, WorkerPool* pool = nullptr,
              const AmgOptions& options = {});

// z = M^-1 r: one V-cycle from a zero start (r and z of rows() entries, not aliased).
void ApplyAmg(const AmgHierarchy& h, const double* r, double* z, WorkerPool* pool = nullptr);

// Preconditioned CG on the hierarchy's own matrix (levels[0].a, which must be the system's A) with the
// V-cycle, stopping as SolvePcg does (r.z <= tol^2 (r0.z0) or the continue flag clear). False, with the
// reason in `failure`, when a value stops being finite or the iterations reach maxIterations before
// the tolerance; x then holds the last iterate.
bool SolveAmgPcg(CgSystem& system, const AmgHierarchy& h, WorkerPool* pool, int maxIterations,
                 std::string& failure);

} // namespace fw
