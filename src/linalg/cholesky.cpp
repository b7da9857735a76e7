// The direct method: QCholesky (up-looking row factorisation with fill-in), its substitutions, and the
// factor of the solve driver, which is QCholesky applied to a nested-dissection reordering.
//
// The factorisation runs in two phases. The symbolic phase finds the pattern of every row of U from
// the elimination tree (row i's pattern is its own upper entries joined with the patterns of its
// children); the numeric phase then computes row i as QCholesky does: w = row i of M from the
// diagonal on, minus f U_l for every earlier row l with a non-zero f = U_li, in ascending l, with
// extended-precision w. Instead of searching every earlier row for column i, each finished row waits
// in the list of the column of its next entry.
#include <algorithm>
#include <cmath>

#include "linalg/ordering.h"
#include "linalg/solvers.h"

namespace fw {

namespace {

constexpr std::uint32_t kNoRow = UINT32_MAX;

// The upper part (index >= i) of each row i of a square matrix, as given.
CompressedMatrix UpperPart(const SparseMatrix& m) {
    CompressedMatrix c;
    const std::uint32_t n = m.rows;
    c.rows = c.columns = n;
    c.start.assign(static_cast<std::size_t>(n) + 1, 0);
    for (std::uint32_t i = 0; i < n; ++i) {
        const SparseVector& r = m.row[i];
        c.start[i] = c.index.size();
        for (std::size_t t = 0; t < r.indices.size(); ++t)
            if (r.indices[t] >= i && r.indices[t] < n) {
                c.index.push_back(r.indices[t]);
                c.value.push_back(r.values[t]);
            }
    }
    c.start[n] = c.index.size();
    return c;
}

// Row patterns of U (each ascending, the diagonal first) for the upper part b.
CompressedMatrix SymbolicFactor(const CompressedMatrix& b) {
    const std::uint32_t n = b.rows;
    CompressedMatrix s;
    s.rows = s.columns = n;
    s.start.assign(static_cast<std::size_t>(n) + 1, 0);
    s.index.reserve(b.nonzeros() * 4);
    std::vector<std::uint32_t> firstChild(n, kNoRow), nextSibling(n, kNoRow), mark(n, kNoRow), row;
    for (std::uint32_t i = 0; i < n; ++i) {
        s.start[i] = s.index.size(); // also ends row i - 1, which may be a child
        row.clear();
        row.push_back(i);
        mark[i] = i;
        for (std::size_t t = b.start[i]; t < b.start[i + 1]; ++t)
            if (mark[b.index[t]] != i) {
                mark[b.index[t]] = i;
                row.push_back(b.index[t]);
            }
        for (std::uint32_t c = firstChild[i]; c != kNoRow; c = nextSibling[c])
            for (std::size_t t = s.start[c] + 1; t < s.start[c + 1]; ++t)
                if (mark[s.index[t]] != i) {
                    mark[s.index[t]] = i;
                    row.push_back(s.index[t]);
                }
        std::sort(row.begin(), row.end());
        s.index.insert(s.index.end(), row.begin(), row.end());
        if (row.size() > 1) {
            std::uint32_t parent = row[1];
            nextSibling[i] = firstChild[parent];
            firstChild[parent] = i;
        }
    }
    s.start[n] = s.index.size();
    return s;
}

// w_j = w_j - f_l U_lj for the rows l = rows[0] < rows[1] < ... in order, for every entry j of their
// common tail (from each row's cursor, whose entry holds f_l = U_li). Rows of a run are taken a block
// at a time with w_j kept in a register across the block: each w_j still receives the updates in
// ascending l, in Extended precision, but is loaded and stored once per block.
void ApplyRun(const CompressedMatrix& u, const std::vector<std::size_t>& count,
              const std::vector<std::size_t>& cursor, const std::uint32_t* rows, std::size_t r, Extended* w) {
    constexpr std::size_t kBlock = 8;
    const std::uint32_t* idx = u.index.data() + cursor[rows[0]];
    const std::size_t len = u.start[rows[0]] + count[rows[0]] - cursor[rows[0]];
    for (std::size_t a = 0; a < r; a += kBlock) {
        double f[kBlock]; // doubles: loading one as Extended is exact, and cheaper than an 80-bit load
        const double* v[kBlock];
        std::size_t m = 0;
        for (std::size_t q = a; q < r && q < a + kBlock; ++q) {
            const double* row = u.value.data() + cursor[rows[q]];
            if (row[0] == 0.0) continue; // only rows with f != 0 take part
            f[m] = row[0];
            v[m++] = row;
        }
        if (m == 1) {
            const Extended f0 = f[0];
            const double* v0 = v[0];
            for (std::size_t t = 0; t < len; ++t) w[idx[t]] -= f0 * v0[t];
            continue;
        }
        for (std::size_t t = 0; t < len; ++t) {
            Extended acc = w[idx[t]];
            for (std::size_t q = 0; q < m; ++q) acc -= static_cast<Extended>(f[q]) * v[q][t];
            w[idx[t]] = acc;
        }
    }
}

// The numeric factorisation of the upper part b into u. Row i of u is kept at its symbolic place and
// may be shorter than its pattern (exact zeros are not stored, as FromDense drops them); `count`
// holds the lengths. Returns the row of the first pivot <= 0, or n.
std::uint32_t NumericFactor(const CompressedMatrix& b, CompressedMatrix& u, std::vector<std::size_t>& count) {
    const std::uint32_t n = b.rows;
    u.value.assign(u.index.size(), 0.0);
    count.assign(n, 0);
    std::vector<Extended> w(n, 0);
    // Rows waiting for a column: head[j] starts the list of rows whose next unused entry is at j.
    std::vector<std::uint32_t> head(n, kNoRow), next(n, kNoRow), pending;
    std::vector<std::size_t> cursor(n, 0);
    std::vector<char> sameAsNext(n, 0);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::size_t si = u.start[i], ei = u.start[i + 1];
        // w = the entries of row i from the diagonal on (zero elsewhere in the pattern).
        for (std::size_t t = si; t < ei; ++t) w[u.index[t]] = 0;
        for (std::size_t t = b.start[i]; t < b.start[i + 1]; ++t) w[b.index[t]] = b.value[t];
        pending.clear();
        for (std::uint32_t l = head[i]; l != kNoRow; l = next[l]) pending.push_back(l);
        head[i] = kNoRow;
        std::sort(pending.begin(), pending.end());
        for (std::size_t a = 0; a < pending.size();) {
            // A run of consecutive rows whose tails from column i coincide is applied together.
            std::size_t end = a + 1;
            while (end < pending.size() && pending[end] == pending[end - 1] + 1 && sameAsNext[pending[end - 1]])
                ++end;
            ApplyRun(u, count, cursor, &pending[a], end - a, w.data());
            for (std::size_t q = a; q < end; ++q) {
                const std::uint32_t l = pending[q];
                const std::size_t c = ++cursor[l];
                if (c < u.start[l] + count[l]) {
                    const std::uint32_t j = u.index[c];
                    next[l] = head[j];
                    head[j] = l;
                }
            }
            a = end;
        }
        const double piv = static_cast<double>(w[i]);
        if (piv <= 0) return i;
        // w_i = sqrt(piv); row i = FromDense(w); the entries right of the diagonal times 1/w_i.
        const double d = std::sqrt(piv);
        const double inv = 1.0 / d;
        std::size_t out = si;
        u.index[out] = i;
        u.value[out++] = d;
        for (std::size_t t = si + 1; t < ei; ++t) {
            const std::uint32_t j = u.index[t];
            const double v = static_cast<double>(w[j]);
            if (v != 0.0) {
                u.index[out] = j;
                u.value[out++] = v * inv;
            }
        }
        count[i] = out - si;
        // Row i - 1 is "the same as the next" when its entries after the diagonal are exactly row i's.
        if (i > 0 && count[i - 1] == count[i] + 1) {
            const std::size_t p = u.start[i - 1] + 1;
            sameAsNext[i - 1] = std::equal(u.index.begin() + static_cast<std::ptrdiff_t>(p),
                                           u.index.begin() + static_cast<std::ptrdiff_t>(p + count[i]),
                                           u.index.begin() + static_cast<std::ptrdiff_t>(si));
        }
        if (count[i] > 1) {
            cursor[i] = si + 1;
            std::uint32_t j = u.index[si + 1];
            next[i] = head[j];
            head[j] = i;
        }
    }
    return n;
}

// Removes the gaps that dropped zeros left in u.
void Compact(CompressedMatrix& u, const std::vector<std::size_t>& count) {
    std::size_t out = 0;
    for (std::uint32_t i = 0; i < u.rows; ++i) {
        const std::size_t s = u.start[i];
        u.start[i] = out;
        for (std::size_t t = 0; t < count[i]; ++t) {
            u.index[out + t] = u.index[s + t];
            u.value[out + t] = u.value[s + t];
        }
        out += count[i];
    }
    u.start[u.rows] = out;
    u.index.resize(out);
    u.value.resize(out);
    u.index.shrink_to_fit();
    u.value.shrink_to_fit();
}

void ReportFailure(const Reporter& report) {
    report.message("QCholesky() Failed!", "Fluxwise", Icon::Error, Buttons::Ok);
}

// Factorises the upper part b; on failure returns the failing row (u holds rows before it).
std::uint32_t Factor(const CompressedMatrix& b, CompressedMatrix& u) {
    u = SymbolicFactor(b);
    std::vector<std::size_t> count;
    std::uint32_t failed = NumericFactor(b, u, count);
    for (std::uint32_t i = failed; i < b.rows; ++i) count[i] = 0;
    Compact(u, count);
    return failed;
}

} // namespace

bool QCholesky(SparseMatrix& m, SparseVector& diag, const Reporter& report) {
    if (m.rows != m.columns) {
        ReportFailure(report);
        return false;
    }
    const std::uint32_t n = m.rows;
    CompressedMatrix u;
    const std::uint32_t failed = Factor(UpperPart(m), u);
    for (std::uint32_t i = 0; i < failed; ++i) {
        auto b = static_cast<std::ptrdiff_t>(u.start[i]), e = static_cast<std::ptrdiff_t>(u.start[i + 1]);
        m.row[i].length = n;
        m.row[i].indices.assign(u.index.begin() + b, u.index.begin() + e);
        m.row[i].values.assign(u.value.begin() + b, u.value.begin() + e);
    }
    if (failed < n) {
        ReportFailure(report);
        return false;
    }
    std::vector<double> d(n);
    for (std::uint32_t j = 0; j < n; ++j) d[j] = u.value[u.start[j]];
    diag = FromDense(n, d);
    return true;
}

std::array<SparseVector, 3> SolveCholesky3(const SparseMatrix& u, const SparseMatrix& l,
                                           const SparseVector& diag, const SparseVector& b1,
                                           const SparseVector& b2, const SparseVector& b3) {
    const std::uint32_t n = u.rows;
    const std::vector<double> d = ToDense(diag, n);
    std::array<std::vector<double>, 3> b = {ToDense(b1, n), ToDense(b2, n), ToDense(b3, n)};
    std::array<std::vector<double>, 3> y, x;
    for (int c = 0; c < 3; ++c) {
        y[c].assign(n, 0.0);
        x[c].assign(n, 0.0);
    }
    // Forward: y_i = (b_i - sum_{k<i} L_ik y_k) / diag_i.
    for (std::uint32_t i = 0; i < n && i < l.rows; ++i) {
        const SparseVector& row = l.row[i];
        Extended s[3] = {0, 0, 0};
        for (std::size_t t = 0; t < row.indices.size() && row.indices[t] < i; ++t)
            for (int c = 0; c < 3; ++c) s[c] += static_cast<Extended>(row.values[t]) * y[c][row.indices[t]];
        for (int c = 0; c < 3; ++c) y[c][i] = (b[c][i] - static_cast<double>(s[c])) / d[i];
    }
    // Backward: x_m = (y_m - sum_{k>m} U_mk x_k) / diag_m.
    for (std::uint32_t m = n; m-- > 0;) {
        const SparseVector& row = u.row[m];
        Extended s[3] = {0, 0, 0};
        for (std::size_t t = 0; t < row.indices.size(); ++t) {
            const std::uint32_t k = row.indices[t];
            if (k <= m || k >= n) continue;
            for (int c = 0; c < 3; ++c) s[c] += static_cast<Extended>(row.values[t]) * x[c][k];
        }
        for (int c = 0; c < 3; ++c) x[c][m] = (y[c][m] - static_cast<double>(s[c])) / d[m];
    }
    return {FromDense(n, x[0]), FromDense(n, x[1]), FromDense(n, x[2])};
}

SparseVector SolveCholesky(const SparseMatrix& u, const SparseMatrix& l, const SparseVector& diag,
                           const SparseVector& b) {
    SparseVector none;
    return std::move(SolveCholesky3(u, l, diag, b, none, none)[0]);
}

bool FactorCholesky(const SparseMatrix& a, CholeskyFactor& factor, const Reporter& report) {
    if (a.rows != a.columns) {
        ReportFailure(report);
        return false;
    }
    const std::uint32_t n = a.rows;
    factor.order = NestedDissectionOrder(Compress(a));
    factor.position.assign(n, 0);
    for (std::uint32_t k = 0; k < n; ++k) factor.position[factor.order[k]] = k;
    const std::vector<std::uint32_t>& position = factor.position;
    // Row k of P A P^T is row order[k] of A with every column j moved to position[j]; its part from
    // the diagonal on is what QCholesky reads.
    CompressedMatrix b;
    b.rows = b.columns = n;
    b.start.assign(static_cast<std::size_t>(n) + 1, 0);
    std::vector<std::pair<std::uint32_t, double>> row;
    for (std::uint32_t k = 0; k < n; ++k) {
        const SparseVector& r = a.row[factor.order[k]];
        row.clear();
        for (std::size_t t = 0; t < r.indices.size(); ++t)
            if (r.indices[t] < n && position[r.indices[t]] >= k)
                row.emplace_back(position[r.indices[t]], r.values[t]);
        std::sort(row.begin(), row.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        b.start[k] = b.index.size();
        for (const auto& [j, v] : row) {
            b.index.push_back(j);
            b.value.push_back(v);
        }
    }
    b.start[n] = b.index.size();
    const std::uint32_t failed = Factor(b, factor.u);
    if (failed < n) {
        ReportFailure(report);
        return false;
    }
    factor.diag.resize(n);
    for (std::uint32_t k = 0; k < n; ++k) factor.diag[k] = factor.u.value[factor.u.start[k]];
    return true;
}

namespace {

// Forward and back substitution with the reordered factor for K right-hand sides at once.
template <int K>
std::array<SparseVector, K> SolveFactor(const CholeskyFactor& f, const SparseVector* const* b) {
    const std::uint32_t n = f.u.rows;
    const std::size_t* start = f.u.start.data();
    const std::uint32_t* idx = f.u.index.data();
    const double* val = f.u.value.data();
    std::vector<double> y(K * static_cast<std::size_t>(n), 0.0); // y (then x) of the systems, interleaved
    for (int c = 0; c < K; ++c) {
        const SparseVector& bc = *b[c];
        for (std::size_t t = 0; t < bc.indices.size(); ++t)
            if (bc.indices[t] < n)
                y[K * static_cast<std::size_t>(f.position[bc.indices[t]]) + c] = bc.values[t];
    }
    // Forward with L = U^T: the sum of row i of L, ascending k, is gathered in acc_i as the earlier rows
    // of U are finished (row k adds U_ki y_k to every acc_i), which keeps its order and precision.
    std::vector<Extended> acc(K * static_cast<std::size_t>(n), 0);
    for (std::uint32_t i = 0; i < n; ++i) {
        double yi[K];
        for (int c = 0; c < K; ++c)
            yi[c] = y[K * i + c] = (y[K * i + c] - static_cast<double>(acc[K * i + c])) / f.diag[i];
        for (std::size_t t = start[i] + 1; t < start[i + 1]; ++t) {
            const Extended v = val[t];
            Extended* a = &acc[K * static_cast<std::size_t>(idx[t])];
            for (int c = 0; c < K; ++c) a[c] += v * yi[c];
        }
    }
    // Backward: x_m = (y_m - sum_{k>m} U_mk x_k) / diag_m, in place.
    for (std::uint32_t m = n; m-- > 0;) {
        Extended s[K] = {};
        for (std::size_t t = start[m] + 1; t < start[m + 1]; ++t) {
            const Extended v = val[t];
            const double* xk = &y[K * static_cast<std::size_t>(idx[t])];
            for (int c = 0; c < K; ++c) s[c] += v * xk[c];
        }
        for (int c = 0; c < K; ++c) y[K * m + c] = (y[K * m + c] - static_cast<double>(s[c])) / f.diag[m];
    }
    std::array<SparseVector, K> out;
    std::vector<double> x(n);
    for (int c = 0; c < K; ++c) {
        for (std::uint32_t k = 0; k < n; ++k) x[f.order[k]] = y[K * k + c];
        out[c] = FromDense(n, x);
    }
    return out;
}

} // namespace

std::array<SparseVector, 3> SolveCholesky3(const CholeskyFactor& f, const SparseVector& b1,
                                           const SparseVector& b2, const SparseVector& b3) {
    const SparseVector* b[3] = {&b1, &b2, &b3};
    return SolveFactor<3>(f, b);
}

SparseVector SolveCholesky(const CholeskyFactor& f, const SparseVector& b) {
    const SparseVector* one[1] = {&b};
    return std::move(SolveFactor<1>(f, one)[0]);
}

} // namespace fw
