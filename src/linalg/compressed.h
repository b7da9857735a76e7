// CompressedMatrix: compressed sparse rows, the internal form of the solvers' hot loops, with the
// dense kernels they run (matrix-vector product, dot products). Every sum is accumulated in Extended
// precision in ascending index order, exactly as Dot does it on the record forms of sparse.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "linalg/sparse.h"

namespace fw {

// Row i holds index[start[i] .. start[i+1]) (ascending) with the values at the same positions.
struct CompressedMatrix {
    std::uint32_t rows = 0;
    std::uint32_t columns = 0;
    std::vector<std::size_t> start; // rows + 1 entries
    std::vector<std::uint32_t> index;
    std::vector<double> value;

    std::size_t nonzeros() const { return value.size(); }
};

// Every stored entry, stored zeros included.
CompressedMatrix Compress(const SparseMatrix& m);
// Writes the values back into the rows of m, whose pattern must be the one m was compressed from.
void WriteValuesBack(const CompressedMatrix& c, SparseMatrix& m);
// The rows as records, every stored entry kept.
SparseMatrix Expand(const CompressedMatrix& c);

// y = A x over dense arrays (x of A.columns entries, y of A.rows entries); y_i is the Extended sum of
// A_ij * x_j over the row's stored entries, ascending j, rounded to double.
void MultiplyDense(const CompressedMatrix& a, const double* x, double* y);
// As MultiplyDense, also returning the Extended dot product p . y accumulated in ascending i
// (p has A.rows entries); this is Dot(p, y) done in the same pass.
double MultiplyDenseDot(const CompressedMatrix& a, const double* x, double* y, const double* p);
// Extended sum of a_i * b_i for ascending i, rounded to double.
double DenseDot(const double* a, const double* b, std::size_t n);

} // namespace fw

namespace fw {

class WorkerPool;

// The incomplete Cholesky factor split for its two sweeps: the strictly lower entries (L_jk, k < j)
// and the strictly upper entries (F_jk = L_kj, k > j) of every row, and the inverse diagonal D dense.
//
// Each sweep keeps its rows in the order it processes them: within blocks of consecutive rows (taken
// in the sweep's direction), level by level, a row's level being one more than that of any row of the
// block it reads. Rows of one level do not read each other, so the processor overlaps them instead
// of waiting for the row before; every row's own sum, and so every result, stays the same.
struct SweepRows {
    std::vector<std::uint32_t> row; // the row index at each processing position
    std::vector<std::size_t> start; // entries of position p: start[p] .. start[p+1]
    std::vector<std::uint32_t> index;
    std::vector<double> value;
    std::vector<std::uint32_t> levelStart; // processing positions where a level begins, plus the end
};

struct TriangularSweeps {
    std::uint32_t rows = 0;
    SweepRows lower;
    SweepRows upper;
    std::vector<double> invDiag;
};

// wholeLevels: levels over all rows instead of within blocks, so that the rows of a level can be shared
// out among threads (ApplySweeps with a pool); every row's sum stays the same.
TriangularSweeps SplitFactor(const SparseMatrix& factor, const SparseVector& invDiag,
                             bool wholeLevels = false);
// z = M^-1 r: y_j = (r_j - sum_{k<j} L_jk y_k) D_j ascending, then z_j = (y_j - sum_{k>j} F_jk z_k) D_j
// descending; each sum Extended, ascending k, rounded to double. z may not alias r.
void ApplySweeps(const TriangularSweeps& s, const double* r, double* z);
// The same on several threads: the rows of one level are shared out among the pool's threads (every
// row's sum is the same, so z is too).
void ApplySweeps(const TriangularSweeps& s, const double* r, double* z, WorkerPool* pool);
} // namespace fw
