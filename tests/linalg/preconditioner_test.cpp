// Incomplete Cholesky factor, the diagonal-shift retries of BuildPreconditioner with their texts, and
// the application of each preconditioner.
#include <gtest/gtest.h>

#include <cmath>

#include "host/recording_host.h"
#include "linalg/solvers.h"
#include "matrices.h"

namespace fw {
namespace {

using test::FromRows;
using test::Vec;

struct Recorder {
    RecordingHost host;
    int dummy = 0;
    Reporter reporter() { return Reporter{&host, reinterpret_cast<Session*>(&dummy)}; }
    std::vector<std::string> statuses() {
        std::vector<std::string> out;
        for (auto& [part, text] : host.statuses()) {
            EXPECT_EQ(part, 2) << text;
            out.push_back(text);
        }
        return out;
    }
};

std::vector<double> Times(const SparseMatrix& a, const SparseVector& x) {
    return ToDense(MatrixTimesVector(a, x), a.rows);
}

CgSystem WithPreconditioner(const SparseMatrix& a, const Preconditioner& p) {
    CgSystem s;
    s.A = a;
    s.kind = p.kind;
    s.factor = p.factor;
    s.invDiag = p.invDiag;
    return s;
}

TEST(IncompleteCholesky, DiagonalMatrixSucceedsAtOnce) {
    SparseMatrix f = FromRows({{4, 0, 0}, {0, 9, 0}, {0, 0, 0.25}});
    SparseVector d;
    ASSERT_TRUE(IncompleteCholesky(f, d));
    EXPECT_EQ(ToDense(d, 3), (std::vector<double>{0.5, 1.0 / 3, 2}));
    EXPECT_EQ(ToDense(f.row[1], 3), (std::vector<double>{0, 9, 0})); // the diagonal keeps A_ii
}

TEST(IncompleteCholesky, FactorIsMirroredAndExactWithoutFill) {
    // A tridiagonal matrix has no fill: L L^T = A, so the preconditioner solves A z = r.
    const int n = 12;
    std::vector<std::vector<double>> rows(n, std::vector<double>(n, 0.0));
    for (int i = 0; i < n; ++i) {
        rows[i][i] = 2.5 + 0.1 * i;
        if (i + 1 < n) rows[i][i + 1] = rows[i + 1][i] = -1.0 - 0.05 * i;
    }
    SparseMatrix a = FromRows(rows);
    SparseMatrix f = a;
    SparseVector d;
    ASSERT_TRUE(IncompleteCholesky(f, d));
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(Get(f.row[i], i), a.row[i].values[i == 0 ? 0 : 1]);
        if (i + 1 < n) {
            EXPECT_EQ(Get(f.row[i], i + 1), Get(f.row[i + 1], i));
        }
    }
    Preconditioner p{kCholeskyPreconditioner, f, d};
    SparseVector r = test::RandomVector(n, 3);
    SparseVector z = ApplyPreconditioner(WithPreconditioner(a, p), r);
    std::vector<double> az = Times(a, z), rv = ToDense(r, n);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(az[i], rv[i], 1e-14);
}

TEST(IncompleteCholesky, ZeroFactorEntryIsMirroredToo) {
    // L_21 = (A_21 - L_20 L_10) D_1 = (1 - 1) = 0. The upper entry (1, 2) must read 0 then, not keep
    // A_12, or the back sweep would not be the transpose of the forward one. With a full pattern the
    // factor is exact, so z solves A z = r.
    SparseMatrix a = FromRows({{1, 1, 1}, {1, 2, 1}, {1, 1, 2}});
    SparseMatrix f = a;
    SparseVector d;
    ASSERT_TRUE(IncompleteCholesky(f, d));
    EXPECT_EQ(Get(f.row[2], 1), 0.0);
    EXPECT_EQ(Get(f.row[1], 2), 0.0);
    Preconditioner p{kCholeskyPreconditioner, f, d};
    SparseVector r = Vec({1, 2, 3});
    std::vector<double> az = Times(a, ApplyPreconditioner(WithPreconditioner(a, p), r));
    EXPECT_EQ(az, (std::vector<double>{1, 2, 3}));
}

TEST(IncompleteCholesky, FailsOnNonPositivePivotOrNonSquare) {
    // A zero diagonal fails whether it is stored or, as FromDense leaves it, not.
    SparseMatrix f = FromRows({{2, 1}, {1, 0}});
    SparseVector d = Vec({7});
    EXPECT_FALSE(IncompleteCholesky(f, d));
    EXPECT_EQ(ToDense(d, 1)[0], 7); // untouched
    f = FromRows({{2, 1}, {1, 1}});
    f.row[1].values[1] = 0.0;
    EXPECT_FALSE(IncompleteCholesky(f, d));
    f = FromRows({{2, 1}, {1, 0.4}});
    EXPECT_FALSE(IncompleteCholesky(f, d)); // 0.4 - 1/2 < 0
    SparseMatrix wide = FromRows({{1, 0, 0}, {0, 1, 0}});
    EXPECT_FALSE(IncompleteCholesky(wide, d));
}

TEST(BuildPreconditioner, RetriesWithGrowingShiftThenFallsBackToDiagonal) {
    // The zero diagonal stays zero under every shift, so all 23 attempts fail.
    Recorder rec;
    SparseMatrix a = FromRows({{2, 1}, {1, 0}});
    Preconditioner p = BuildPreconditioner(a, kCholeskyPreconditioner, rec.reporter());
    EXPECT_EQ(p.kind, kDiagonalPreconditioner);
    EXPECT_EQ(p.factor.rows, 0u);
    EXPECT_EQ(p.invDiag.indices, (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(p.invDiag.values[0], 0.5);
    EXPECT_EQ(p.invDiag.values[1], INFINITY); // the missing pivot's entry is stored too

    std::vector<std::string> lines = rec.host.lines();
    ASSERT_EQ(lines.size(), 23u);
    EXPECT_EQ(lines[0], "Matrix --> Re-trying Incomplete Cholesky Preconditioning; alpha = 0.10");
    EXPECT_EQ(lines[1], "Matrix --> Re-trying Incomplete Cholesky Preconditioning; alpha = 0.15");
    EXPECT_EQ(lines[2], "Matrix --> Re-trying Incomplete Cholesky Preconditioning; alpha = 0.23");
    EXPECT_EQ(lines[22], "Matrix --> Re-trying Incomplete Cholesky Preconditioning; alpha = 748.18");

    std::vector<std::string> st = rec.statuses();
    ASSERT_EQ(st.size(), 26u);
    EXPECT_EQ(st[0], "Building Preconditioning Matrix.. (Cholesky)");
    EXPECT_EQ(st[1], "Building Preconditioning Matrix.. (Cholesky 0.10)");
    EXPECT_EQ(st[23], "Building Preconditioning Matrix.. (Cholesky 748.18)");
    EXPECT_EQ(st[24], "Building Preconditioning Matrix.. (Diagonal)");
    EXPECT_EQ(st[25], "Building Preconditioning Matrix.. Done");
    EXPECT_TRUE(rec.host.messages().empty());
}

TEST(BuildPreconditioner, ShiftsDoNotAccumulate) {
    // Fails unshifted and with the diagonal times 1.1 and 1.15; times 1.225 it succeeds. Each shift
    // scales a fresh copy of A, so the factor's diagonal is 1.225, not 1.1 * 1.15 * 1.225.
    Recorder rec;
    SparseMatrix a = FromRows({{1, 1.2}, {1.2, 1}});
    Preconditioner p = BuildPreconditioner(a, 2, rec.reporter()); // 2 is built as 1
    EXPECT_EQ(p.kind, kCholeskyPreconditioner);
    const std::string retry = "Matrix --> Re-trying Incomplete Cholesky Preconditioning; alpha = ";
    EXPECT_EQ(rec.host.lines(), (std::vector<std::string>{retry + "0.10", retry + "0.15", retry + "0.23"}));
    EXPECT_EQ(rec.statuses(), (std::vector<std::string>{"Building Preconditioning Matrix.. (Cholesky)",
                                                        "Building Preconditioning Matrix.. (Cholesky 0.10)",
                                                        "Building Preconditioning Matrix.. (Cholesky 0.15)",
                                                        "Building Preconditioning Matrix.. (Cholesky 0.23)",
                                                        "Building Preconditioning Matrix.. Done"}));
    const double shift = 1 + 0.1 * 1.5 * 1.5;
    EXPECT_EQ(Get(p.factor.row[0], 0), shift);
    EXPECT_EQ(Get(p.factor.row[1], 1), shift);
    EXPECT_EQ(Get(p.invDiag, 0), 1 / std::sqrt(shift));
    EXPECT_EQ(Get(p.factor.row[1], 0), 1.2 * (1 / std::sqrt(shift)));
}

TEST(BuildPreconditioner, DiagonalAndNone) {
    Recorder rec;
    SparseMatrix a = FromRows({{4, 1, 0}, {1, 2, 0}, {0, 0, 0}});
    Preconditioner p = BuildPreconditioner(a, kDiagonalPreconditioner, rec.reporter());
    EXPECT_EQ(p.kind, kDiagonalPreconditioner);
    EXPECT_EQ(p.invDiag.indices, (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(p.invDiag.values, (std::vector<double>{0.25, 0.5, INFINITY}));
    EXPECT_EQ(rec.statuses(), (std::vector<std::string>{"Building Preconditioning Matrix.. (Diagonal)",
                                                        "Building Preconditioning Matrix.. Done"}));
    CgSystem s = WithPreconditioner(a, p);
    SparseVector r = FromArrays(3, std::vector<double>{8, 2}, std::vector<std::uint32_t>{0, 2});
    SparseVector z = ApplyPreconditioner(s, r);
    EXPECT_EQ(z.indices, (std::vector<std::uint32_t>{0, 2}));
    EXPECT_EQ(z.values[0], 2);

    Recorder none;
    Preconditioner q = BuildPreconditioner(a, -1, none.reporter());
    EXPECT_EQ(q.kind, -1);
    EXPECT_EQ(none.statuses(), std::vector<std::string>{"Building Preconditioning Matrix.. Done"});
    s.kind = -1;
    EXPECT_EQ(ApplyPreconditioner(s, r).values, r.values);
}

} // namespace
} // namespace fw
