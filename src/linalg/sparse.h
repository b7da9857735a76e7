// SparseVector and SparseMatrix: the sparse storage of the finite-element system and its arithmetic.
// These are the record forms every caller sees; the solvers' hot loops use compressed.h internally.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace fw {

// Every sum of the sparse arithmetic is accumulated in the widest floating-point type available
// (x87 80-bit on x86-64) and rounded to double when it is stored or returned.
using Extended = long double;

// Storage rules:
// - `indices` ascend strictly and each is below `length`; `values[k]` sits at `indices[k]`.
// - An entry that is not stored is zero. A stored entry may be zero: addition keeps cancelled entries;
//   only FromDense drops zeros (and the operations defined through it).
// - A vector with no entries holds no arrays. Copies are deep (value semantics).
struct SparseVector {
    std::uint32_t length = 0; // dimension; for a matrix row, the number of columns
    std::vector<double> values;
    std::vector<std::uint32_t> indices;

    int count() const { return static_cast<int>(values.size()); }
    bool empty() const { return values.empty(); }
};

// Rows of `columns` length each; a symmetric matrix stores both triangles.
struct SparseMatrix {
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
    std::vector<SparseVector> row; // exactly `rows` entries

    std::size_t nonzeros() const;
};

// --- Construction -------------------------------------------------------------------------------
// Stores every value that is not equal to 0.0 (so -0.0 is dropped and NaN kept), in index order.
SparseVector FromDense(std::uint32_t length, std::span<const double> values);
// Copies the arrays as they are; the caller guarantees ascending indices below length.
SparseVector FromArrays(std::uint32_t length, std::span<const double> values,
                        std::span<const std::uint32_t> indices);
// The vector as `length` doubles (unstored entries 0; stored entries beyond length ignored).
std::vector<double> ToDense(const SparseVector& a, std::uint32_t length);

SparseMatrix MatrixFromRows(std::uint32_t columns, std::span<const SparseVector> rows);
SparseMatrix MatrixFromRows(std::uint32_t columns, std::vector<SparseVector>&& rows);

// --- Vector arithmetic --------------------------------------------------------------------------
// Merge of both index lists: a_i + b_i where both store i, the single value elsewhere; nothing is
// dropped. Length max(a.length, b.length).
SparseVector Add(const SparseVector& a, const SparseVector& b);
void AddTo(SparseVector& a, const SparseVector& b);
// Add(a, -b): b's values negated, then merged.
SparseVector Subtract(const SparseVector& a, const SparseVector& b);
void SubtractFrom(SparseVector& a, const SparseVector& b);
// Every stored value times s; same indices (nothing dropped).
SparseVector Scale(double s, const SparseVector& a);
// Sum of a_i * b_i over the indices stored in both, ascending.
double Dot(const SparseVector& a, const SparseVector& b);
// As Dot, over indices below `limit` only.
double DotBelow(const SparseVector& a, const SparseVector& b, std::uint32_t limit);
double SquaredNorm(const SparseVector& a);
// Element-wise product at the indices stored in both.
SparseVector Multiply(const SparseVector& a, const SparseVector& b);
// The stored value at i, or 0.
double Get(const SparseVector& a, std::uint32_t i);

// --- Matrix arithmetic --------------------------------------------------------------------------
// y_i = Dot(row i, x), built by FromDense (length rows).
SparseVector MatrixTimesVector(const SparseMatrix& m, const SparseVector& x);
// rows = m.columns, columns = m.rows; row k holds at index i the value of row i at index k; each new
// row built by FromDense (stored zeros are dropped, entries at indices >= m.columns ignored).
SparseMatrix Transpose(const SparseMatrix& m);
// The product B * A: rows = b.rows, columns = a.columns; entry (k, i) = Dot(row k of B, row i of
// Transpose(A)); each row built by FromDense.
SparseMatrix Product(const SparseMatrix& a, const SparseMatrix& b);
// Row by row with Add, Subtract, Scale (a row missing from the shorter matrix counts as empty).
SparseMatrix MatrixAdd(const SparseMatrix& a, const SparseMatrix& b);
SparseMatrix MatrixSubtract(const SparseMatrix& a, const SparseMatrix& b);
SparseMatrix MatrixScale(double s, const SparseMatrix& m);

} // namespace fw
