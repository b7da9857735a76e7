// Arithmetic on SparseVector and SparseMatrix, exactly as the storage rules in sparse.h state them.
#include "linalg/sparse.h"

#include <algorithm>
#include <cstddef>

namespace fw {

// Counts stored entries, so a zero that is stored explicitly counts too.
std::size_t SparseMatrix::nonzeros() const {
    std::size_t n = 0;
    for (const SparseVector& r : row) n += r.values.size();
    return n;
}

// Entries equal to zero, of either sign, are dropped, while a NaN compares unequal to zero and is
// kept. {0, 3, 0, 5} with length 4 gives values {3, 5} at indices {1, 3}. When the span is shorter
// than length, the positions beyond it are simply not stored.
SparseVector FromDense(std::uint32_t length, std::span<const double> values) {
    SparseVector v;
    v.length = length;
    std::size_t n = std::min<std::size_t>(length, values.size());
    std::size_t count = 0;
    // A first pass counts the survivors so that both arrays are allocated once at their exact
    // size.
    for (std::size_t i = 0; i < n; ++i) count += values[i] != 0.0;
    v.values.reserve(count);
    v.indices.reserve(count);
    for (std::size_t i = 0; i < n; ++i) {
        if (values[i] != 0.0) {
            v.values.push_back(values[i]);
            v.indices.push_back(static_cast<std::uint32_t>(i));
        }
    }
    return v;
}

// Unlike FromDense this keeps zeros and neither sorts nor checks the indices. The caller must pass
// them strictly ascending and below length, because Get searches them by bisection and the merging
// loops walk them in order.
SparseVector FromArrays(std::uint32_t length, std::span<const double> values,
                        std::span<const std::uint32_t> indices) {
    SparseVector v;
    v.length = length;
    // If the two spans differ in size, the tail of the longer one is ignored.
    std::size_t n = std::min(values.size(), indices.size());
    v.values.assign(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n));
    v.indices.assign(indices.begin(), indices.begin() + static_cast<std::ptrdiff_t>(n));
    return v;
}

// Unstored positions become 0, so the difference between a stored and an unstored zero is lost
// here. Indices at or beyond length are skipped, which lets a caller cut a vector down to a matrix
// size.
std::vector<double> ToDense(const SparseVector& a, std::uint32_t length) {
    std::vector<double> d(length, 0.0);
    for (std::size_t k = 0; k < a.indices.size(); ++k)
        if (a.indices[k] < length) d[a.indices[k]] = a.values[k];
    return d;
}

// Copies the rows; their own lengths are not compared with columns.
SparseMatrix MatrixFromRows(std::uint32_t columns, std::span<const SparseVector> rows) {
    SparseMatrix m;
    m.columns = columns;
    m.rows = static_cast<std::uint32_t>(rows.size());
    m.row.assign(rows.begin(), rows.end());
    return m;
}

// Takes over the caller's row storage instead of copying it. The row count has to be read before
// the move empties the source.
SparseMatrix MatrixFromRows(std::uint32_t columns, std::vector<SparseVector>&& rows) {
    SparseMatrix m;
    m.columns = columns;
    m.rows = static_cast<std::uint32_t>(rows.size());
    m.row = std::move(rows);
    return m;
}

namespace {

// Merges a and sign * b (sign is +1 or -1; negation is exact, so a + (-b) is a - b).
SparseVector Merge(const SparseVector& a, const SparseVector& b, double sign) {
    // The result's pattern is the union of both patterns: indices {1, 4} and {4, 6} give {1, 4,
    // 6}. Both inputs must be strictly ascending, which keeps the output so.
    SparseVector c;
    c.length = std::max(a.length, b.length);
    std::size_t na = a.indices.size(), nb = b.indices.size();
    // No index is written more than once per input entry, so na + nb is an upper bound and the
    // loops below never reallocate.
    c.values.reserve(na + nb);
    c.indices.reserve(na + nb);
    std::size_t i = 0, j = 0;
    while (i < na && j < nb) {
        std::uint32_t ia = a.indices[i], ib = b.indices[j];
        if (ia < ib) {
            c.indices.push_back(ia);
            c.values.push_back(a.values[i++]);
        } else if (ib < ia) {
            c.indices.push_back(ib);
            c.values.push_back(sign * b.values[j++]);
        } else {
            c.indices.push_back(ia);
            // A sum that cancels to zero stays stored; nothing is filtered here, unlike in
            // FromDense.
            c.values.push_back(a.values[i++] + sign * b.values[j++]);
        }
    }
    for (; i < na; ++i) {
        c.indices.push_back(a.indices[i]);
        c.values.push_back(a.values[i]);
    }
    for (; j < nb; ++j) {
        c.indices.push_back(b.indices[j]);
        c.values.push_back(sign * b.values[j]);
    }
    return c;
}

// Sum of products over the common indices below limit, ascending, in extended precision.
double DotUpTo(const SparseVector& a, const SparseVector& b, std::uint32_t limit) {
    Extended sum = 0;
    std::size_t i = 0, j = 0, na = a.indices.size(), nb = b.indices.size();
    while (i < na && j < nb) {
        std::uint32_t ia = a.indices[i], ib = b.indices[j];
        // Indices ascend, so once either side reaches limit no common index below it can follow.
        if (ia >= limit || ib >= limit) break;
        if (ia < ib) {
            ++i;
        } else if (ib < ia) {
            ++j;
        } else {
            // Widening one factor first makes the product itself extended; the sum is rounded to
            // double just once, on return.
            sum += static_cast<Extended>(a.values[i++]) * b.values[j++];
        }
    }
    return static_cast<double>(sum);
}

} // namespace

SparseVector Add(const SparseVector& a, const SparseVector& b) {
    return Merge(a, b, 1.0);
}
// Merge finishes a separate vector before the assignment, so a and b may be the same object.
void AddTo(SparseVector& a, const SparseVector& b) {
    a = Merge(a, b, 1.0);
}
SparseVector Subtract(const SparseVector& a, const SparseVector& b) {
    return Merge(a, b, -1.0);
}
void SubtractFrom(SparseVector& a, const SparseVector& b) {
    a = Merge(a, b, -1.0);
}

// The pattern is unchanged, so scaling by 0 leaves stored zeros rather than an empty vector.
SparseVector Scale(double s, const SparseVector& a) {
    SparseVector c = a;
    for (double& v : c.values) v *= s;
    return c;
}

// An index is at most length - 1, hence below UINT32_MAX, so this limit cuts nothing off.
double Dot(const SparseVector& a, const SparseVector& b) {
    return DotUpTo(a, b, UINT32_MAX);
}

// The limit is exclusive: with limit 3, indices 0 to 2 take part and 3 does not.
double DotBelow(const SparseVector& a, const SparseVector& b, std::uint32_t limit) {
    return DotUpTo(a, b, limit);
}

double SquaredNorm(const SparseVector& a) {
    Extended sum = 0;
    for (double v : a.values) sum += static_cast<Extended>(v) * v;
    return static_cast<double>(sum);
}

// The result holds the intersection of the patterns, including products that come out as zero. An
// infinite entry facing an unstored one yields no entry, where a dense product would give NaN.
SparseVector Multiply(const SparseVector& a, const SparseVector& b) {
    SparseVector c;
    c.length = std::max(a.length, b.length);
    std::size_t i = 0, j = 0, na = a.indices.size(), nb = b.indices.size();
    while (i < na && j < nb) {
        std::uint32_t ia = a.indices[i], ib = b.indices[j];
        if (ia < ib) {
            ++i;
        } else if (ib < ia) {
            ++j;
        } else {
            c.indices.push_back(ia);
            c.values.push_back(a.values[i++] * b.values[j++]);
        }
    }
    return c;
}

// Bisection over the ascending indices; an index that is not stored reads as 0.
double Get(const SparseVector& a, std::uint32_t i) {
    auto it = std::lower_bound(a.indices.begin(), a.indices.end(), i);
    if (it == a.indices.end() || *it != i) return 0.0;
    return a.values[static_cast<std::size_t>(it - a.indices.begin())];
}

SparseVector MatrixTimesVector(const SparseMatrix& m, const SparseVector& x) {
    // x is spread into a dense array with a mark per stored entry, so that each row's Dot visits
    // exactly the common indices, in the row's ascending order.
    std::vector<double> xv(m.columns, 0.0);
    // The mark separates a stored zero from an unstored one, which xv alone cannot: an infinite
    // matrix entry times a stored zero gives NaN, while an unstored one is skipped.
    std::vector<unsigned char> stored(m.columns, 0);
    for (std::size_t k = 0; k < x.indices.size(); ++k) {
        if (x.indices[k] < m.columns) {
            xv[x.indices[k]] = x.values[k];
            stored[x.indices[k]] = 1;
        }
    }
    std::vector<double> y(m.rows, 0.0);
    for (std::uint32_t i = 0; i < m.rows; ++i) {
        const SparseVector& r = m.row[i];
        Extended sum = 0;
        for (std::size_t t = 0; t < r.indices.size(); ++t) {
            std::uint32_t c = r.indices[t];
            if (c < m.columns && stored[c]) sum += static_cast<Extended>(r.values[t]) * xv[c];
        }
        y[i] = static_cast<double>(sum);
    }
    // Rows whose sum is zero leave no entry in the result.
    return FromDense(m.rows, y);
}

SparseMatrix Transpose(const SparseMatrix& m) {
    // Counting sort by column; walking the input rows in order gives each output row ascending indices.
    // Zeros are left out, as FromDense would drop them.
    SparseMatrix t;
    t.rows = m.columns;
    t.columns = m.rows;
    t.row.resize(m.columns);
    // Sizes each output row in advance; the filter here must match the one in the filling loop for
    // the reservations to be exact.
    std::vector<std::uint32_t> count(m.columns, 0);
    for (const SparseVector& r : m.row)
        for (std::size_t k = 0; k < r.indices.size(); ++k)
            if (r.indices[k] < m.columns && r.values[k] != 0.0) ++count[r.indices[k]];
    for (std::uint32_t k = 0; k < m.columns; ++k) {
        t.row[k].length = m.rows;
        t.row[k].values.reserve(count[k]);
        t.row[k].indices.reserve(count[k]);
    }
    for (std::uint32_t i = 0; i < m.rows; ++i) {
        const SparseVector& r = m.row[i];
        for (std::size_t k = 0; k < r.indices.size(); ++k) {
            std::uint32_t c = r.indices[k];
            if (c < m.columns && r.values[k] != 0.0) {
                t.row[c].values.push_back(r.values[k]);
                t.row[c].indices.push_back(i);
            }
        }
    }
    return t;
}

// The factors are taken in reverse: the result is B*A, not A*B. With a of 2 x 3 and b of 4 x 2 it
// is 4 x 3.
SparseMatrix Product(const SparseMatrix& a, const SparseMatrix& b) {
    // Row k of B*A accumulates B_kj * (row j of A) for ascending j, which adds, for every column i, the
    // terms of Dot(row k of B, row i of Transpose(A)) in the same ascending order. Zeros of A are
    // skipped because Transpose drops them.
    SparseMatrix p;
    p.rows = b.rows;
    p.columns = a.columns;
    p.row.resize(b.rows);
    std::vector<Extended> acc(a.columns, 0);
    // A running sum can return to zero midway, so acc cannot tell whether a column is already in
    // list; without this flag it could be listed twice.
    std::vector<unsigned char> touched(a.columns, 0);
    std::vector<std::uint32_t> list;
    for (std::uint32_t k = 0; k < b.rows; ++k) {
        const SparseVector& bk = b.row[k];
        list.clear();
        for (std::size_t t = 0; t < bk.indices.size(); ++t) {
            std::uint32_t j = bk.indices[t];
            if (j >= a.rows) continue;
            const SparseVector& aj = a.row[j];
            for (std::size_t s = 0; s < aj.indices.size(); ++s) {
                std::uint32_t i = aj.indices[s];
                if (i >= a.columns || aj.values[s] == 0.0) continue;
                if (!touched[i]) {
                    touched[i] = 1;
                    list.push_back(i);
                }
                acc[i] += static_cast<Extended>(bk.values[t]) * aj.values[s];
            }
        }
        // Columns were listed in order of first contact, but the output row needs ascending
        // indices.
        std::sort(list.begin(), list.end());
        SparseVector& out = p.row[k];
        out.length = a.columns;
        for (std::uint32_t i : list) {
            double v = static_cast<double>(acc[i]);
            // Entries that cancel to zero are dropped, in contrast to Merge.
            if (v != 0.0) {
                out.values.push_back(v);
                out.indices.push_back(i);
            }
            // Clearing just the listed columns readies both arrays for the next row without
            // sweeping all of them.
            acc[i] = 0;
            touched[i] = 0;
        }
    }
    return p;
}

namespace {

template <typename Op> SparseMatrix RowByRow(const SparseMatrix& a, const SparseMatrix& b, Op op) {
    SparseMatrix c;
    c.columns = std::max(a.columns, b.columns);
    c.rows = std::max(a.rows, b.rows);
    c.row.resize(c.rows);
    // Stands in for a row that the shorter matrix lacks. Adding it copies the other row;
    // subtracting from it negates that row.
    SparseVector none;
    none.length = c.columns;
    for (std::uint32_t i = 0; i < c.rows; ++i)
        c.row[i] = op(i < a.rows ? a.row[i] : none, i < b.rows ? b.row[i] : none);
    return c;
}

} // namespace

// Sizes may differ: the result takes the larger row and column counts, and entries that cancel
// remain stored.
SparseMatrix MatrixAdd(const SparseMatrix& a, const SparseMatrix& b) {
    return RowByRow(a, b, [](const SparseVector& x, const SparseVector& y) { return Add(x, y); });
}

SparseMatrix MatrixSubtract(const SparseMatrix& a, const SparseMatrix& b) {
    return RowByRow(a, b, [](const SparseVector& x, const SparseVector& y) { return Subtract(x, y); });
}

// Keeps each row's pattern, as Scale does, so the result has as many stored entries as m.
SparseMatrix MatrixScale(double s, const SparseMatrix& m) {
    SparseMatrix c;
    c.columns = m.columns;
    c.rows = m.rows;
    c.row.reserve(m.rows);
    for (const SparseVector& r : m.row) c.row.push_back(Scale(s, r));
    return c;
}

} // namespace fw
