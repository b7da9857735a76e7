// The row-by-row assembly that both formulations' stiffness matrices share. Every row is the sum of its
// element contributions in incidence-list order, so building rows on several threads gives the same
// numbers as building them one after another.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fem/element_fem.h"
#include "linalg/sparse.h"
#include "linalg/worker_pool.h"

namespace fw {

inline constexpr std::size_t kRowBlock = 2048; // rows per task of the assembly

// The sorted position of solver index i in the record, or 4 when the record does not hold it.
inline int PositionOf(const ElementFem& r, std::size_t i) {
    int k = 0;
    while (k < 4 && r.nodes[static_cast<std::size_t>(k)] != static_cast<std::int32_t>(i)) ++k;
    return k;
}

// One element's contribution to a stiffness-matrix row: value at column.
struct RowEntry {
    std::uint32_t column;
    double value;
};

// The dense row buffer's sums of one row's contributions: per column, starting from 0, in the order the
// entries were added (a stable sort keeps that order within a column). Appends the non-zero sums of the
// columns below n to values and indices (exact zeros and -0.0 are not stored); entries is sorted.
void SumRowEntries(std::vector<RowEntry>& entries, std::uint32_t n, std::vector<double>& values,
                   std::vector<std::uint32_t>& indices);

// Builds the n rows of a, n x n, on the pool's threads: rowEntries(i, entries) appends row i's
// contributions to the empty entries, which are then summed into the row. False (rows so far kept) when
// continueFlag is cleared while rows are built.
template <class RowEntries>
bool AssembleRows(std::uint32_t n, const std::atomic<bool>& continueFlag, SparseMatrix& a, WorkerPool* pool,
                  RowEntries&& rowEntries) {
    a.rows = a.columns = n;
    a.row.assign(n, SparseVector{});
    std::atomic<bool> aborted{false};
    ForEachBlock(pool, n, kRowBlock, [&](std::size_t begin, std::size_t end, std::size_t) {
        std::vector<RowEntry> entries;
        std::vector<double> values;
        std::vector<std::uint32_t> indices;
        for (std::size_t i = begin; i < end; ++i) {
            if (aborted.load(std::memory_order_relaxed)) return;
            entries.clear();
            rowEntries(i, entries);
            values.clear();
            indices.clear();
            SumRowEntries(entries, n, values, indices);
            a.row[i] = FromArrays(n, values, indices);
            if (!continueFlag.load(std::memory_order_relaxed)) aborted = true;
        }
    });
    return !aborted.load();
}

// The load vectors that every formulation's right-hand sides share in shape: entry p = load(p) for the
// p that skip(p) leaves out, 0 at the others, computed on the pool's threads and compressed (exact
// zeros are not stored). load(p) sums p's element terms in incidence order, so any number of threads
// gives the same numbers.
template <class Skip, class Load>
SparseVector AssembleLoad(std::uint32_t n, WorkerPool* pool, Skip&& skip, Load&& load) {
    std::vector<double> f(n, 0.0);
    ForEachBlock(pool, n, kRowBlock, [&](std::size_t begin, std::size_t end, std::size_t) {
        for (std::size_t p = begin; p < end; ++p)
            if (!skip(p)) f[p] = load(p);
    });
    return FromDense(n, f);
}

// The same with a load of three components (a Vec3 per entry), one vector per component.
template <class Skip, class Load>
std::array<SparseVector, 3> AssembleLoad3(std::uint32_t n, WorkerPool* pool, Skip&& skip, Load&& load) {
    std::vector<double> f[3] = {std::vector<double>(n, 0.0), std::vector<double>(n, 0.0),
                                std::vector<double>(n, 0.0)};
    ForEachBlock(pool, n, kRowBlock, [&](std::size_t begin, std::size_t end, std::size_t) {
        for (std::size_t p = begin; p < end; ++p) {
            if (skip(p)) continue;
            const Vec3 v = load(p);
            f[0][p] = v.x;
            f[1][p] = v.y;
            f[2][p] = v.z;
        }
    });
    return {FromDense(n, f[0]), FromDense(n, f[1]), FromDense(n, f[2])};
}

} // namespace fw
