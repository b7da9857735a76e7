// The preconditioners of the conjugate-gradient method: the incomplete Cholesky factor without
// fill-in (with its diagonal-shift retries) and the inverse diagonal, and their application.
#include <algorithm>
#include <cmath>
#include <limits>

#include "linalg/solvers.h"

namespace fw {

namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// Where the factorisation writes besides a row's own entries: for every stored (i, j) with j < i the
// position of (j, i) in row j (kNone when the pattern lacks it), and every row's diagonal position.
struct IcPattern {
    std::vector<std::size_t> mirror;
    std::vector<std::size_t> diagonal;
};

std::size_t Find(const CompressedMatrix& c, std::uint32_t row, std::uint32_t column) {
    auto b = c.index.begin() + static_cast<std::ptrdiff_t>(c.start[row]);
    auto e = c.index.begin() + static_cast<std::ptrdiff_t>(c.start[row + 1]);
    auto it = std::lower_bound(b, e, column);
    return it != e && *it == column ? static_cast<std::size_t>(it - c.index.begin()) : kNone;
}

IcPattern AnalysePattern(const CompressedMatrix& c) {
    IcPattern p;
    p.mirror.assign(c.nonzeros(), kNone);
    p.diagonal.assign(c.rows, kNone);
    for (std::uint32_t i = 0; i < c.rows; ++i) {
        p.diagonal[i] = Find(c, i, i);
        for (std::size_t t = c.start[i]; t < c.start[i + 1]; ++t)
            if (c.index[t] < i) p.mirror[t] = Find(c, c.index[t], i);
    }
    return p;
}

// The factorisation on the compressed rows of a square matrix; d (n doubles, zeroed) gets 1/L_ii.
// `pos` is a scratch array of n entries, all kNone, and is left so.
bool FactorIncomplete(CompressedMatrix& c, const IcPattern& pattern, std::vector<double>& d,
                      std::vector<std::size_t>& pos) {
    const std::uint32_t n = c.rows;
    const std::uint32_t* idx = c.index.data();
    double* val = c.value.data();
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::size_t si = c.start[i], ei = c.start[i + 1];
        for (std::size_t t = si; t < ei; ++t)
            if (idx[t] < n) pos[idx[t]] = t;
        for (std::size_t t = si; t < ei && idx[t] < i; ++t) {
            const std::uint32_t j = idx[t];
            // s = DotBelow(row j, row i, j): row j holds L_jk, row i the L_ik computed so far (k < j).
            Extended sum = 0;
            for (std::size_t u = c.start[j]; u < c.start[j + 1] && idx[u] < j; ++u)
                if (pos[idx[u]] != kNone) sum += static_cast<Extended>(val[u]) * val[pos[idx[u]]];
            // L_ij = (A_ij - s) D_j, mirrored into (j, i) so that the back sweep reads L^T.
            const double lij = (val[t] - static_cast<double>(sum)) * d[j];
            val[t] = lij;
            if (pattern.mirror[t] != kNone) val[pattern.mirror[t]] = lij;
        }
        // piv = A_ii - sum of the squares of the row's entries left of the diagonal; a diagonal entry
        // that is not stored counts as 0 and fails, as a stored zero does.
        Extended squares = 0;
        for (std::size_t t = si; t < ei && idx[t] < i; ++t) squares += static_cast<Extended>(val[t]) * val[t];
        const double aii = pattern.diagonal[i] != kNone ? val[pattern.diagonal[i]] : 0.0;
        const double piv = aii - static_cast<double>(squares);
        const bool ok = !(piv <= 0);
        if (ok) d[i] = 1.0 / std::sqrt(piv);
        for (std::size_t t = si; t < ei; ++t)
            if (idx[t] < n) pos[idx[t]] = kNone;
        if (!ok) return false;
    }
    return true;
}

} // namespace

bool IncompleteCholesky(SparseMatrix& f, SparseVector& d) {
    if (f.rows != f.columns) return false;
    CompressedMatrix c = Compress(f);
    IcPattern pattern = AnalysePattern(c);
    std::vector<double> dv(f.rows, 0.0);
    std::vector<std::size_t> pos(f.rows, kNone);
    bool ok = FactorIncomplete(c, pattern, dv, pos);
    WriteValuesBack(c, f);
    if (ok) d = FromDense(f.rows, dv);
    return ok;
}

Preconditioner BuildPreconditioner(const SparseMatrix& a, int kind, const Reporter& report) {
    Preconditioner out;
    if (kind == 2) kind = kCholeskyPreconditioner;
    const std::uint32_t n = a.rows;
    if (kind == kCholeskyPreconditioner) {
        report.status(2, "Building Preconditioning Matrix.. (Cholesky)");
        // The pattern is analysed once; every attempt starts from a fresh copy of A's values.
        const bool square = a.rows == a.columns;
        CompressedMatrix base = Compress(a);
        IcPattern pattern = square ? AnalysePattern(base) : IcPattern{};
        CompressedMatrix f = base;
        std::vector<double> dv(n, 0.0);
        std::vector<std::size_t> pos(n, kNone);
        double alpha = 0.1;
        for (;;) {
            if (square && FactorIncomplete(f, pattern, dv, pos)) {
                out.factor = a;
                WriteValuesBack(f, out.factor);
                out.invDiag = FromDense(n, dv);
                break;
            }
            report.status(2, Format("Building Preconditioning Matrix.. (Cholesky %.2f)", alpha));
            report.line(
                Format("Matrix --> Re-trying Incomplete Cholesky Preconditioning; alpha = %.2f", alpha));
            // A fresh copy with its diagonal scaled by 1 + alpha: the shifts do not accumulate.
            f.value = base.value;
            for (std::uint32_t i = 0; i < n && square; ++i)
                if (pattern.diagonal[i] != kNone) f.value[pattern.diagonal[i]] *= 1 + alpha;
            std::fill(dv.begin(), dv.end(), 0.0);
            alpha = 1.5 * alpha;
            if (alpha > 1000) {
                kind = kDiagonalPreconditioner;
                break;
            }
        }
    }
    if (kind == kDiagonalPreconditioner) {
        report.status(2, "Building Preconditioning Matrix.. (Diagonal)");
        // Every entry is stored, even the infinite one of a missing diagonal.
        std::vector<double> inv(n);
        std::vector<std::uint32_t> indices(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            inv[i] = 1.0 / Get(a.row[i], i);
            indices[i] = i;
        }
        out.invDiag = FromArrays(n, inv, indices);
    }
    out.kind = kind;
    report.status(2, "Building Preconditioning Matrix.. Done");
    return out;
}

SparseVector ApplyPreconditioner(const CgSystem& system, const SparseVector& r) {
    if (system.kind == kDiagonalPreconditioner) return Multiply(system.invDiag, r);
    if (system.kind != kCholeskyPreconditioner) return r;
    const SparseMatrix& f = system.factor;
    const std::uint32_t n = f.rows;
    std::vector<double> rv = ToDense(r, n), d = ToDense(system.invDiag, n), y(n, 0.0), z(n, 0.0);
    // Forward: y_j = (r_j - sum_{k<j} L_jk y_k) D_j.
    for (std::uint32_t j = 0; j < n; ++j) {
        const SparseVector& row = f.row[j];
        Extended sum = 0;
        for (std::size_t t = 0; t < row.indices.size() && row.indices[t] < j; ++t)
            sum += static_cast<Extended>(row.values[t]) * y[row.indices[t]];
        y[j] = (rv[j] - static_cast<double>(sum)) * d[j];
    }
    // Back: z_j = (y_j - sum_{k>j} F_jk z_k) D_j, F_jk holding L_kj.
    for (std::uint32_t j = n; j-- > 0;) {
        const SparseVector& row = f.row[j];
        Extended sum = 0;
        for (std::size_t t = 0; t < row.indices.size(); ++t)
            if (row.indices[t] > j && row.indices[t] < n)
                sum += static_cast<Extended>(row.values[t]) * z[row.indices[t]];
        z[j] = (y[j] - static_cast<double>(sum)) * d[j];
    }
    return FromDense(n, z);
}

} // namespace fw
