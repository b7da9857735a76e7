// The direct method: QCholesky's factor and failure, the substitutions, and the reordered factor of
// the solve driver (same solutions to rounding, less fill).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "host/recording_host.h"
#include "linalg/ordering.h"
#include "linalg/solvers.h"
#include "matrices.h"

namespace fw {
namespace {

using test::FromRows;
using test::Vec;

// Largest absolute difference divided by the largest absolute entry of b, so b is the reference
// and the arguments are not interchangeable. b needs at least one nonzero entry: otherwise the
// division is by zero, and the NaN from 0/0 fails every EXPECT_LT.
double MaxRelativeDifference(const SparseVector& a, const SparseVector& b, std::uint32_t n) {
    std::vector<double> x = ToDense(a, n), y = ToDense(b, n);
    double scale = 0, diff = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        scale = std::max(scale, std::abs(y[i]));
        diff = std::max(diff, std::abs(x[i] - y[i]));
    }
    return diff / scale;
}

// The factor is the upper U with U^T U = m: u00 = sqrt(4) = 2, u01 = 2/2 = 1, u11 = sqrt(3 - 1*1)
// = sqrt(2). Row 1 stores nothing left of its diagonal.
TEST(QCholesky, TwoByTwoFactor) {
    SparseMatrix m = FromRows({{4, 2}, {2, 3}});
    SparseVector diag;
    ASSERT_TRUE(QCholesky(m, diag, Reporter{}));
    EXPECT_EQ(m.row[0].indices, (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(m.row[0].values, (std::vector<double>{2, 1}));
    EXPECT_EQ(m.row[1].indices, (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(m.row[1].values, (std::vector<double>{std::sqrt(2.0)}));
    EXPECT_EQ(diag.values, (std::vector<double>{2, std::sqrt(2.0)}));
    EXPECT_EQ(diag.length, 2u);
}

TEST(QCholesky, FailureShowsItsMessageAndKeepsTheRestOfTheRows) {
    RecordingHost host;
    // The second pivot is 1 - (2/2)^2 = 0, which is not positive, so the factorisation stops after
    // row 0 is done.
    SparseMatrix m = FromRows({{4, 2, 0}, {2, 1, 5}, {0, 5, 1}});
    const SparseMatrix before = m;
    SparseVector diag = Vec({9});
    EXPECT_FALSE(QCholesky(m, diag, Reporter{&host, nullptr}));
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].text, "QCholesky() Failed!");
    EXPECT_EQ(host.messages()[0].caption, "Fluxwise");
    EXPECT_EQ(host.messages()[0].icon, Icon::Error);
    EXPECT_EQ(host.messages()[0].buttons, Buttons::Ok);
    EXPECT_EQ(m.row[0].values, (std::vector<double>{2, 1})); // factorised
    EXPECT_EQ(m.row[1].values, before.row[1].values);        // the failing row and the rest as they were
    EXPECT_EQ(m.row[2].values, before.row[2].values);
    EXPECT_EQ(diag.values, (std::vector<double>{9}));

    // A matrix that is not square is refused too, with a second message on the same host.
    SparseMatrix wide = FromRows({{1, 0, 0}, {0, 1, 0}});
    EXPECT_FALSE(QCholesky(wide, diag, Reporter{&host, nullptr}));
    EXPECT_EQ(host.messages().size(), 2u);
}

TEST(QCholesky, FactorReproducesTheMatrixAndSolves) {
    SparseMatrix a = test::GridMatrix(6, 5, 7, 21);
    // QCholesky overwrites its argument with the factor, so a is kept for the product and residual
    // checks.
    SparseMatrix u = a;
    SparseVector diag;
    ASSERT_TRUE(QCholesky(u, diag, Reporter{}));
    for (std::uint32_t i = 0; i < u.rows; ++i) {
        ASSERT_FALSE(u.row[i].empty());
        EXPECT_EQ(u.row[i].indices[0], i); // upper triangular, diagonal first
        EXPECT_EQ(u.row[i].values[0], Get(diag, i));
    }
    SparseMatrix l = Transpose(u);
    SparseMatrix utu = Product(u, l); // L U = U^T U
    for (std::uint32_t i = 0; i < a.rows; ++i) {
        std::vector<double> x = ToDense(utu.row[i], a.columns), y = ToDense(a.row[i], a.columns);
        for (std::uint32_t j = 0; j < a.columns; ++j) EXPECT_NEAR(x[j], y[j], 1e-13) << i << "," << j;
    }
    // b2 keeps roughly a tenth of its 210 entries, which takes a sparse right-hand side through
    // the substitutions; the empty third one must give an empty solution.
    SparseVector b1 = test::RandomVector(a.rows, 1), b2 = test::RandomVector(a.rows, 2, 0.1);
    auto [x1, x2, x3] = SolveCholesky3(u, l, diag, b1, b2, SparseVector{});
    EXPECT_LT(MaxRelativeDifference(MatrixTimesVector(a, x1), b1, a.rows), 1e-13);
    EXPECT_LT(MaxRelativeDifference(MatrixTimesVector(a, x2), b2, a.rows), 1e-13);
    EXPECT_TRUE(x3.empty());
    // The single solve has to match the triple one bit for bit, not just to rounding.
    EXPECT_EQ(ToDense(SolveCholesky(u, l, diag, b1), a.rows), ToDense(x1, a.rows));
}

TEST(CholeskyFactor, ReorderedFactorSolvesAsTheNaturalOneWithLessFill) {
    SparseMatrix a = test::GridMatrix(11, 10, 9, 5);
    SparseMatrix u = a;
    SparseVector diag;
    ASSERT_TRUE(QCholesky(u, diag, Reporter{}));
    SparseMatrix l = Transpose(u);
    CholeskyFactor f;
    ASSERT_TRUE(FactorCholesky(a, f, Reporter{}));
    EXPECT_LT(f.u.nonzeros(), u.nonzeros() / 2);
    // b3 stores one entry, at index 1. That vertex lies on the grid's outer layer, an identity
    // row, so its exact solution is b3 itself.
    SparseVector b1 = test::RandomVector(a.rows, 3), b2 = test::RandomVector(a.rows, 4), b3 = Vec({0, 1});
    auto natural = SolveCholesky3(u, l, diag, b1, b2, b3);
    auto ordered = SolveCholesky3(f, b1, b2, b3);
    // Different elimination orders round differently, so this needs a tolerance; the comparison
    // below uses the same factor twice and can be exact.
    for (int c = 0; c < 3; ++c) EXPECT_LT(MaxRelativeDifference(ordered[c], natural[c], a.rows), 1e-12);
    EXPECT_EQ(ToDense(SolveCholesky(f, b1), a.rows), ToDense(ordered[0], a.rows));
}

// Eliminating either row first leaves the pivot 1 - 2*2 = -3, so no reordering can rescue this
// matrix. The failure is reported once, with QCholesky's own text.
TEST(CholeskyFactor, IndefiniteMatrixFails) {
    RecordingHost host;
    CholeskyFactor f;
    EXPECT_FALSE(FactorCholesky(FromRows({{1, 2}, {2, 1}}), f, Reporter{&host, nullptr}));
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].text, "QCholesky() Failed!");
}

TEST(NestedDissection, OrdersEveryRowOnceAcrossSeparateParts) {
    // Two grids side by side (not connected) and isolated identity rows, like the outer vertices.
    SparseMatrix g1 = test::GridMatrix(9, 9, 9, 1), g2 = test::GridMatrix(4, 4, 4, 2);
    SparseMatrix a;
    a.rows = a.columns = g1.rows + g2.rows;
    // Rows are rebuilt because their length must be that of the joined matrix, 729 + 64 = 793, not
    // of their own grid.
    for (const SparseVector& r : g1.row) a.row.push_back(FromArrays(a.columns, r.values, r.indices));
    for (const SparseVector& r : g2.row) {
        std::vector<std::uint32_t> shifted = r.indices;
        // Moves the second grid's columns behind the first grid's 729, so no entry links the two
        // blocks.
        for (auto& i : shifted) i += g1.rows;
        a.row.push_back(FromArrays(a.columns, r.values, shifted));
    }
    std::vector<std::uint32_t> order = NestedDissectionOrder(Compress(a));
    ASSERT_EQ(order.size(), a.rows);
    // With the size already checked, sorting to exactly 0, 1, ..., n-1 proves a permutation: a
    // repeated row would push another one out.
    std::vector<std::uint32_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (std::uint32_t k = 0; k < a.rows; ++k) EXPECT_EQ(sorted[k], k);
    CholeskyFactor f;
    ASSERT_TRUE(FactorCholesky(a, f, Reporter{}));
    SparseVector b = test::RandomVector(a.rows, 9);
    EXPECT_LT(MaxRelativeDifference(MatrixTimesVector(a, SolveCholesky(f, b)), b, a.rows), 1e-13);
}

} // namespace
} // namespace fw
