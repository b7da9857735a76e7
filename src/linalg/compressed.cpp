// Compressed sparse rows: conversion from and to the record form, and the dense kernels.
#include "linalg/compressed.h"

#include <algorithm>

#include "linalg/worker_pool.h"

namespace fw {

// Moves sparse matrices between per-row records and flat arrays, and runs the products, dot
// products and triangular sweeps on the flat form. SplitFactor divides a factor into its strictly
// lower and strictly upper rows, and ScheduleSweep reorders each half by dependency level.
// ApplySweeps then runs the lower half from r into z and the upper half in place on z, so the
// second sweep depends on the first. Each row's sum keeps its entry order and is rounded to double
// once, whether rows run singly, in pairs, in fours or on several threads, so the variants agree
// bit for bit.
CompressedMatrix Compress(const SparseMatrix& m) {
    CompressedMatrix c;
    c.rows = m.rows;
    c.columns = m.columns;
    c.start.resize(static_cast<std::size_t>(m.rows) + 1);
    std::size_t nnz = 0;
    for (std::uint32_t i = 0; i < m.rows; ++i) {
        // The running total before row i is where the row begins: rows of 2, 0 and 3 values give
        // starts 0, 2, 2, 5, and an empty row shows as two equal starts.
        c.start[i] = nnz;
        nnz += m.row[i].values.size();
    }
    c.start[m.rows] = nnz;
    c.index.resize(nnz);
    c.value.resize(nnz);
    for (std::uint32_t i = 0; i < m.rows; ++i) {
        const SparseVector& r = m.row[i];
        // Space was counted from the values, so a row's indices and values must be equally long; a
        // longer index list would run into the next row's space.
        std::copy(r.indices.begin(), r.indices.end(),
                  c.index.begin() + static_cast<std::ptrdiff_t>(c.start[i]));
        std::copy(r.values.begin(), r.values.end(),
                  c.value.begin() + static_cast<std::ptrdiff_t>(c.start[i]));
    }
    return c;
}

void WriteValuesBack(const CompressedMatrix& c, SparseMatrix& m) {
    for (std::uint32_t i = 0; i < m.rows && i < c.rows; ++i) {
        SparseVector& r = m.row[i];
        // std::copy overwrites and does not grow its target, so row i of m must already hold
        // start[i + 1] - start[i] values. Indices are left as they are.
        std::copy(c.value.begin() + static_cast<std::ptrdiff_t>(c.start[i]),
                  c.value.begin() + static_cast<std::ptrdiff_t>(c.start[i + 1]), r.values.begin());
    }
}

SparseMatrix Expand(const CompressedMatrix& c) {
    SparseMatrix m;
    m.rows = c.rows;
    m.columns = c.columns;
    m.row.resize(c.rows);
    for (std::uint32_t i = 0; i < c.rows; ++i) {
        auto b = static_cast<std::ptrdiff_t>(c.start[i]), e = static_cast<std::ptrdiff_t>(c.start[i + 1]);
        m.row[i].length = c.columns;
        m.row[i].indices.assign(c.index.begin() + b, c.index.begin() + e);
        m.row[i].values.assign(c.value.begin() + b, c.value.begin() + e);
    }
    return m;
}

namespace {

// Four rows at a time: their sums are independent chains, which hides the latency of the x87 adds.
// Each row's own sum still runs over its entries in ascending order.
template <bool WithDot>
double Multiply(const CompressedMatrix& a, const double* x, double* y, const double* p) {
    // Later rows still read x after y has been written, so the two arrays must not overlap.
    // Without WithDot, p is not read and may be null.
    const std::size_t* start = a.start.data();
    const std::uint32_t* idx = a.index.data();
    const double* val = a.value.data();
    Extended dot = 0;
    std::uint32_t i = 0;
    // Ten rows give groups starting at 0 and 4 and leave rows 8 and 9 to the last loop. Adding to
    // i, rather than subtracting from the unsigned row count, avoids wrap-around for fewer than
    // three rows.
    for (; i + 3 < a.rows; i += 4) {
        const std::size_t s0 = start[i], s1 = start[i + 1], s2 = start[i + 2], s3 = start[i + 3],
                          e3 = start[i + 4];
        // The joint loop runs for the shortest of the four rows: lengths 5, 3, 4, 3 share 3 steps
        // and leave 2, 0, 1, 0 entries. One empty row sends the whole group to the single loops
        // below.
        const std::size_t common = std::min(std::min(s1 - s0, s2 - s1), std::min(s3 - s2, e3 - s3));
        Extended sum0 = 0, sum1 = 0, sum2 = 0, sum3 = 0; // scalars, so that they stay in registers
        for (std::size_t t = 0; t < common; ++t) {
            // The cast comes before the multiplication so that the product itself is formed in
            // Extended, not just the addition.
            sum0 += static_cast<Extended>(val[s0 + t]) * x[idx[s0 + t]];
            sum1 += static_cast<Extended>(val[s1 + t]) * x[idx[s1 + t]];
            sum2 += static_cast<Extended>(val[s2 + t]) * x[idx[s2 + t]];
            sum3 += static_cast<Extended>(val[s3 + t]) * x[idx[s3 + t]];
        }
        for (std::size_t t = s0 + common; t < s1; ++t) sum0 += static_cast<Extended>(val[t]) * x[idx[t]];
        for (std::size_t t = s1 + common; t < s2; ++t) sum1 += static_cast<Extended>(val[t]) * x[idx[t]];
        for (std::size_t t = s2 + common; t < s3; ++t) sum2 += static_cast<Extended>(val[t]) * x[idx[t]];
        for (std::size_t t = s3 + common; t < e3; ++t) sum3 += static_cast<Extended>(val[t]) * x[idx[t]];
        // The sums are rounded before the dot product uses them, so it sees the same doubles that
        // are stored in y, as a separate DenseDot(p, y) would.
        const double y0 = static_cast<double>(sum0), y1 = static_cast<double>(sum1);
        const double y2 = static_cast<double>(sum2), y3 = static_cast<double>(sum3);
        y[i] = y0;
        y[i + 1] = y1;
        y[i + 2] = y2;
        y[i + 3] = y3;
        if constexpr (WithDot) {
            // Four separate additions in ascending row order repeat the rounding steps of
            // DenseDot; adding the products to each other first could change the last bits.
            dot += static_cast<Extended>(p[i]) * y0;
            dot += static_cast<Extended>(p[i + 1]) * y1;
            dot += static_cast<Extended>(p[i + 2]) * y2;
            dot += static_cast<Extended>(p[i + 3]) * y3;
        }
    }
    for (; i < a.rows; ++i) {
        Extended sum = 0;
        for (std::size_t t = start[i]; t < start[i + 1]; ++t)
            sum += static_cast<Extended>(val[t]) * x[idx[t]];
        const double yi = static_cast<double>(sum);
        y[i] = yi;
        if constexpr (WithDot) dot += static_cast<Extended>(p[i]) * yi;
    }
    return static_cast<double>(dot);
}

} // namespace

void MultiplyDense(const CompressedMatrix& a, const double* x, double* y) {
    Multiply<false>(a, x, y, nullptr);
}

double MultiplyDenseDot(const CompressedMatrix& a, const double* x, double* y, const double* p) {
    return Multiply<true>(a, x, y, p);
}

double DenseDot(const double* a, const double* b, std::size_t n) {
    Extended sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += static_cast<Extended>(a[i]) * b[i];
    return static_cast<double>(sum);
}

} // namespace fw

namespace fw {

namespace {

// Rows per block unless whole levels are asked for. Reordering does not carry a row out of its
// block.
constexpr std::uint32_t kSweepBlock = 2048;

// Orders the rows of one sweep given as compressed rows (each holding only the entries the sweep
// reads); `down` walks the rows from the last (the back sweep).
SweepRows ScheduleSweep(const CompressedMatrix& c, bool down, std::uint32_t sweepBlock) {
    const std::uint32_t n = c.rows;
    std::vector<std::uint32_t> level(n, 0);
    std::uint32_t top = 0, base = 0;
    for (std::uint32_t q = 0; q < n; ++q) {
        const std::uint32_t j = down ? n - 1 - q : q;
        // A new block starts one level above all earlier ones, so reads from earlier blocks cannot
        // raise a row's level further. If the first block used levels 0 and 1, the next begins at
        // 2.
        if (q % sweepBlock == 0) base = q == 0 ? 0 : top + 1; // blocks follow each other
        std::uint32_t l = base;
        // The rows read must already have their level, which holds when entries point only to rows
        // earlier in the sweep. If row 1 reads row 0, row 3 reads row 1 and rows 0 and 2 read
        // nothing, the levels are 0, 1, 0, 2.
        for (std::size_t t = c.start[j]; t < c.start[j + 1]; ++t) l = std::max(l, level[c.index[t]] + 1);
        level[j] = l;
        top = std::max(top, l);
    }
    SweepRows s;
    std::vector<std::uint32_t> count(static_cast<std::size_t>(top) + 2, 0);
    // A counting sort by level, shifted by one so that the prefix sums become start positions:
    // levels 0, 1, 0, 2 give counts 0, 2, 1, 1 and then starts 0, 2, 3, 4.
    for (std::uint32_t l : level) ++count[l + 1];
    for (std::uint32_t l = 0; l <= top; ++l) count[l + 1] += count[l];
    // Copied here because the placement loop below advances count as it fills each level.
    s.levelStart = count;
    s.row.resize(n);
    for (std::uint32_t q = 0; q < n; ++q) {
        const std::uint32_t j = down ? n - 1 - q : q;
        // Rows of one level keep the sweep's direction among themselves; the example gives the
        // order 0, 2, 1, 3 for an upward sweep.
        s.row[count[level[j]]++] = j;
    }
    s.start.resize(static_cast<std::size_t>(n) + 1);
    s.index.resize(c.nonzeros());
    s.value.resize(c.nonzeros());
    std::size_t out = 0;
    for (std::uint32_t p = 0; p < n; ++p) {
        const std::uint32_t j = s.row[p];
        s.start[p] = out;
        const std::size_t b = c.start[j], e = c.start[j + 1];
        // Entries are laid out in processing order so that a sweep reads them front to back. The
        // indices remain original row numbers, since the output array is not permuted.
        std::copy(c.index.begin() + static_cast<std::ptrdiff_t>(b),
                  c.index.begin() + static_cast<std::ptrdiff_t>(e),
                  s.index.begin() + static_cast<std::ptrdiff_t>(out));
        std::copy(c.value.begin() + static_cast<std::ptrdiff_t>(b),
                  c.value.begin() + static_cast<std::ptrdiff_t>(e),
                  s.value.begin() + static_cast<std::ptrdiff_t>(out));
        out += e - b;
    }
    s.start[n] = out;
    return s;
}

// out_j = (in_j - sum_t value_t * out_{index_t}) * d_j for the rows in processing order, two rows of a
// level at a time. in and out may be the same array.
void RunSweep(const SweepRows& s, const double* in, double* out, const double* d) {
    const std::size_t* start = s.start.data();
    const std::uint32_t* idx = s.index.data();
    const double* val = s.value.data();
    const std::uint32_t* row = s.row.data();
    for (std::size_t l = 0; l + 1 < s.levelStart.size(); ++l) {
        std::uint32_t p = s.levelStart[l];
        const std::uint32_t e = s.levelStart[l + 1];
        // Both sums are formed before either result is stored, which is right only because two
        // rows of one level do not read each other.
        for (; p + 1 < e; p += 2) {
            const std::size_t a = start[p], b = start[p + 1], c = start[p + 2];
            const std::size_t common = std::min(b - a, c - b);
            Extended s0 = 0, s1 = 0;
            for (std::size_t t = 0; t < common; ++t) {
                s0 += static_cast<Extended>(val[a + t]) * out[idx[a + t]];
                s1 += static_cast<Extended>(val[b + t]) * out[idx[b + t]];
            }
            for (std::size_t t = a + common; t < b; ++t) s0 += static_cast<Extended>(val[t]) * out[idx[t]];
            for (std::size_t t = b + common; t < c; ++t) s1 += static_cast<Extended>(val[t]) * out[idx[t]];
            const std::uint32_t j0 = row[p], j1 = row[p + 1];
            // When in and out are one array, in[j0] is still the input here: each row is written
            // once, and its input is read just before that.
            out[j0] = (in[j0] - static_cast<double>(s0)) * d[j0];
            out[j1] = (in[j1] - static_cast<double>(s1)) * d[j1];
        }
        // A level with an odd number of rows leaves one over; five rows make two pairs and this
        // single.
        if (p < e) {
            Extended sum = 0;
            for (std::size_t t = start[p]; t < start[p + 1]; ++t)
                sum += static_cast<Extended>(val[t]) * out[idx[t]];
            const std::uint32_t j = row[p];
            out[j] = (in[j] - static_cast<double>(sum)) * d[j];
        }
    }
}

} // namespace

TriangularSweeps SplitFactor(const SparseMatrix& factor, const SparseVector& invDiag, bool wholeLevels) {
    TriangularSweeps s;
    const std::uint32_t n = factor.rows;
    s.rows = n;
    s.invDiag = ToDense(invDiag, n);
    CompressedMatrix lower, upper;
    for (CompressedMatrix* part : {&lower, &upper}) {
        part->rows = n;
        part->columns = factor.columns;
        part->start.assign(static_cast<std::size_t>(n) + 1, 0);
    }
    std::size_t nl = 0, nu = 0;
    for (std::uint32_t j = 0; j < n; ++j)
        for (std::uint32_t k : factor.row[j].indices) {
            // This pass only sizes the reserves. Diagonal entries count for neither half, because
            // the sweeps take the diagonal from invDiag.
            nl += k < j;
            nu += k > j && k < n;
        }
    lower.index.reserve(nl);
    lower.value.reserve(nl);
    upper.index.reserve(nu);
    upper.value.reserve(nu);
    for (std::uint32_t j = 0; j < n; ++j) {
        const SparseVector& r = factor.row[j];
        lower.start[j] = lower.index.size();
        upper.start[j] = upper.index.size();
        for (std::size_t t = 0; t < r.indices.size(); ++t) {
            const std::uint32_t k = r.indices[t];
            // With n = 6, row 2 with indices 0, 2 and 5 sends 0 to lower and 5 to upper and drops
            // 2. Indices of n or more are dropped too, as they would read past the dense vectors.
            CompressedMatrix* part = k < j ? &lower : (k > j && k < n) ? &upper : nullptr;
            if (!part) continue;
            part->index.push_back(k);
            part->value.push_back(r.values[t]);
        }
    }
    lower.start[n] = lower.index.size();
    upper.start[n] = upper.index.size();
    // A block of n rows makes the whole matrix one block, so levels depend on the reads alone. The
    // minimum of 1 keeps the divisor in ScheduleSweep from being zero.
    const std::uint32_t block = wholeLevels ? std::max<std::uint32_t>(n, 1) : kSweepBlock;
    // Lower rows read smaller row numbers and so go upwards; upper rows read larger ones and go
    // from the last row down.
    s.lower = ScheduleSweep(lower, false, block);
    s.upper = ScheduleSweep(upper, true, block);
    return s;
}

void ApplySweeps(const TriangularSweeps& s, const double* r, double* z) {
    RunSweep(s.lower, r, z, s.invDiag.data()); // y_j = (r_j - sum_{k<j} L_jk y_k) D_j
    RunSweep(s.upper, z, z, s.invDiag.data()); // z_j = (y_j - sum_{k>j} F_jk z_k) D_j
}

namespace {

// RunSweep with the rows of every level shared out among the pool's threads, which meet after each level.
void RunSweepShared(const SweepRows& s, const double* in, double* out, const double* d, WorkerPool& pool) {
    const std::size_t* start = s.start.data();
    const std::uint32_t* idx = s.index.data();
    const double* val = s.value.data();
    const std::uint32_t* row = s.row.data();
    const std::size_t threads = static_cast<std::size_t>(pool.threads());
    // The barrier counts every thread of the pool, so each must wait once per level, even when it
    // has no rows there.
    Barrier barrier(pool.threads());
    pool.runEach([&](std::size_t t) {
        for (std::size_t l = 0; l + 1 < s.levelStart.size(); ++l) {
            const std::size_t b = s.levelStart[l], e = s.levelStart[l + 1];
            // Levels too small to share are done by the first thread alone.
            const bool share = e - b >= 32 * threads;
            // Neighbouring shares meet without gap or overlap: 100 rows on 3 threads split at
            // offsets 0, 33, 66 and 100. In an unshared level the other threads get the empty
            // range e to e.
            const std::size_t p0 = share ? b + (e - b) * t / threads : (t == 0 ? b : e);
            const std::size_t p1 = share ? b + (e - b) * (t + 1) / threads : e;
            for (std::size_t p = p0; p < p1; ++p) {
                Extended sum = 0;
                for (std::size_t k = start[p]; k < start[p + 1]; ++k)
                    sum += static_cast<Extended>(val[k]) * out[idx[k]];
                const std::uint32_t j = row[p];
                // No lock is needed: each row belongs to one thread, and the values read come from
                // levels finished before the last meeting.
                out[j] = (in[j] - static_cast<double>(sum)) * d[j];
            }
            // Without this meeting a thread could enter the next level and read results that
            // another has not yet written.
            barrier.wait();
        }
    });
}

} // namespace

void ApplySweeps(const TriangularSweeps& s, const double* r, double* z, WorkerPool* pool) {
    // Levels of a few rows per thread cost more in meetings than they share.
    const std::size_t levels = s.lower.levelStart.size() + s.upper.levelStart.size();
    // Sharing needs an average of about 32 rows per thread and level over both sweeps. With 4
    // threads and a count of 100, that means at least 6400 rows. The count includes one end marker
    // per sweep. Either path gives the same z.
    if (!pool || pool->threads() == 1 || 2 * std::size_t(s.rows) < levels * 32 * std::size_t(pool->threads()))
        return ApplySweeps(s, r, z);
    RunSweepShared(s.lower, r, z, s.invDiag.data(), *pool);
    RunSweepShared(s.upper, z, z, s.invDiag.data(), *pool);
}

} // namespace fw
