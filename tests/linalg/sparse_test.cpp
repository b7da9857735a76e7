// SparseVector and SparseMatrix: storage rules (which zeros are kept), merges, dot products in
// extended precision, and the dense-built matrix operations.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "linalg/compressed.h"
#include "linalg/sparse.h"
#include "matrices.h"

namespace fw {
namespace {

using test::FromRows;
using test::Vec;

// Checks the sparse operations on inputs small enough to work out by hand, almost always with
// exact comparison. FromArrays takes values before indices and can place a stored zero, which Vec
// drops when it builds from dense numbers. The tests therefore compare the index and value arrays
// themselves where storage matters, and go through ToDense or Get where only the numbers do. Idx
// and Val turn braced lists into vectors that can be compared inside the macros.
std::vector<std::uint32_t> Idx(std::initializer_list<std::uint32_t> l) {
    return l;
}
std::vector<double> Val(std::initializer_list<double> l) {
    return l;
}

TEST(SparseVector, FromDenseDropsZerosOfBothSignsAndKeepsNaN) {
    // -0.0 compares equal to 0 and is dropped with the plain zeros, so only positions 1 and 4
    // remain, while the length still counts all five.
    SparseVector v = Vec({0, 2, 0, -0.0, 5});
    EXPECT_EQ(v.count(), 2);
    EXPECT_EQ(v.length, 5u);
    EXPECT_EQ(v.indices, Idx({1, 4}));
    EXPECT_EQ(v.values, Val({2, 5}));

    // NaN is unequal to everything, zero and itself included, so it is stored and has to be
    // checked with isnan. The count is asserted first because values[0] is read next.
    SparseVector n = Vec({std::nan(""), 0});
    ASSERT_EQ(n.count(), 1);
    EXPECT_TRUE(std::isnan(n.values[0]));
    EXPECT_TRUE(Vec({0, 0, 0}).empty());
}

TEST(SparseVector, AddKeepsCancelledEntriesAndMergesInOrder) {
    SparseVector a = FromArrays(5, Val({1, 4}), Idx({0, 3}));
    SparseVector b = FromArrays(7, Val({2, -4, 6}), Idx({1, 3, 6}));
    // The lengths differ (5 and 7) and the result takes the larger. Index 0 comes from a, 1 and 6
    // from b, and 3 from both.
    SparseVector c = Add(a, b);
    EXPECT_EQ(c.length, 7u);
    EXPECT_EQ(c.indices, Idx({0, 1, 3, 6}));
    EXPECT_EQ(c.values, Val({1, 2, 0, 6})); // 4 + (-4) stays stored as 0

    SparseVector one = FromArrays(4, Val({1}), Idx({3})), minus = FromArrays(4, Val({-1}), Idx({3}));
    SparseVector z = Add(one, minus);
    EXPECT_EQ(z.count(), 1);
    EXPECT_EQ(z.indices, Idx({3}));
    EXPECT_EQ(z.values, Val({0}));

    // Entries found only in b come out negated: 0 - 2 = -2 and 0 - 6 = -6, while index 3 gives 4 -
    // (-4) = 8. This must run before AddTo changes a.
    SparseVector d = Subtract(a, b);
    EXPECT_EQ(d.indices, Idx({0, 1, 3, 6}));
    EXPECT_EQ(d.values, Val({1, -2, 8, -6}));
    AddTo(a, b);
    EXPECT_EQ(a.values, c.values);
    SubtractFrom(a, b);
    EXPECT_EQ(a.indices, Idx({0, 1, 3, 6})); // the merged pattern stays
    // Index 3 returns to 0 + 4 = 4; indices 1 and 6, which a did not have at first, cancel to
    // stored zeros.
    EXPECT_EQ(a.values, Val({1, 0, 4, 0}));
}

TEST(SparseVector, ScaleKeepsEveryEntry) {
    SparseVector a = FromArrays(3, Val({0, 2}), Idx({0, 2}));
    SparseVector s = Scale(0.0, a);
    EXPECT_EQ(s.indices, Idx({0, 2}));
    EXPECT_EQ(s.values, Val({0, 0}));
}

TEST(SparseVector, DotOverCommonIndicesOnly) {
    SparseVector a = FromArrays(6, Val({1, 2, 3}), Idx({0, 2, 4}));
    SparseVector b = FromArrays(6, Val({5, 7}), Idx({1, 3}));
    // The index ranges overlap but no index matches, so the merge has to step past every entry
    // without adding anything.
    EXPECT_EQ(Dot(a, b), 0.0);
    EXPECT_EQ(Dot(a, SparseVector{}), 0.0);
    SparseVector c = FromArrays(6, Val({10, 100, 1000}), Idx({2, 4, 5}));
    EXPECT_EQ(Dot(a, c), 2 * 10 + 3 * 100);
    // The limit is exclusive: 4 leaves out index 4 and gives 2 * 10 = 20, while 5 lets it in and
    // adds 3 * 100.
    EXPECT_EQ(DotBelow(a, c, 4), 20);
    EXPECT_EQ(DotBelow(a, c, 5), 320);
    // An infinite entry where the other vector stores nothing does not enter the sum.
    SparseVector inf = FromArrays(6, Val({1, INFINITY}), Idx({2, 3}));
    // Treating the gap in a at index 3 as 0 would add 0 * infinity, which is NaN; only 2 * 1 at
    // index 2 counts.
    EXPECT_EQ(Dot(a, inf), 2);
    EXPECT_EQ(SquaredNorm(a), 14);
}

TEST(SparseVector, SumsAreAccumulatedInExtendedPrecision) {
    // In double, 1e16 + 1 rounds back to 1e16 and the sum would be 0.
    SparseVector a = Vec({1e16, 1, -1e16});
    // Multiplying by ones is exact, so any loss could only come from the accumulation.
    SparseVector ones = Vec({1, 1, 1});
    EXPECT_EQ(Dot(a, ones), 1.0);
    EXPECT_EQ(DotBelow(a, ones, 3), 1.0);
}

TEST(SparseVector, MultiplyAndGet) {
    SparseVector a = FromArrays(5, Val({2, 3, 4}), Idx({0, 2, 4}));
    SparseVector b = FromArrays(5, Val({10, 100}), Idx({2, 3}));
    SparseVector m = Multiply(a, b);
    EXPECT_EQ(m.indices, Idx({2}));
    EXPECT_EQ(m.values, Val({30}));
    EXPECT_EQ(Get(a, 2), 3);
    EXPECT_EQ(Get(a, 1), 0);
    EXPECT_EQ(Get(a, 4), 4);
    // A search for 9 runs off the end of the stored indices and must yield 0, as must the search
    // in an empty vector below.
    EXPECT_EQ(Get(a, 9), 0); // beyond the last stored index
    EXPECT_EQ(Get(SparseVector{}, 0), 0);
}

TEST(SparseMatrix, MatrixTimesVectorIsBuiltByFromDense) {
    SparseMatrix m = FromRows({{1, 1, 0}, {0, 2, 3}, {4, 0, 0}});
    SparseVector x = FromArrays(3, Val({1, -1}), Idx({0, 1}));
    // The row sums are 1 - 1 = 0, 2 * -1 = -2 and 4 * 1 = 4.
    SparseVector y = MatrixTimesVector(m, x);
    EXPECT_EQ(y.length, 3u);
    EXPECT_EQ(y.indices, Idx({1, 2})); // row 0 sums to 0 and is not stored
    EXPECT_EQ(y.values, Val({-2, 4}));
    // Only the indices stored in both count: an infinite entry meets no stored x.
    m.row[2] = FromArrays(3, Val({4, INFINITY}), Idx({0, 2}));
    EXPECT_EQ(Get(MatrixTimesVector(m, x), 2), 4);
}

TEST(SparseMatrix, TransposeSwapsShapeAndDropsStoredZeros) {
    SparseMatrix m;
    m.columns = 3;
    m.rows = 2;
    // The rows are filled by hand so that (0, 1) holds a stored zero.
    m.row = {FromArrays(3, Val({1, 0, 2}), Idx({0, 1, 2})), FromArrays(3, Val({3}), Idx({1}))};
    SparseMatrix t = Transpose(m);
    EXPECT_EQ(t.rows, 3u);
    EXPECT_EQ(t.columns, 2u);
    EXPECT_EQ(t.row[0].indices, Idx({0}));
    EXPECT_EQ(t.row[1].indices, Idx({1})); // the stored zero of (0, 1) is gone
    EXPECT_EQ(t.row[1].values, Val({3}));
    EXPECT_EQ(t.row[2].values, Val({2}));
    // A row of the transpose is as long as the original has rows, here 2.
    EXPECT_EQ(t.row[2].length, 2u);
    SparseMatrix back = Transpose(t);
    EXPECT_EQ(back.rows, 2u);
    EXPECT_EQ(back.columns, 3u);
    // Transposing twice does not restore the stored zero: row 0 had indices 0, 1, 2 and comes back
    // with 0 and 2.
    EXPECT_EQ(back.row[0].indices, Idx({0, 2}));
    EXPECT_EQ(back.row[0].values, Val({1, 2}));
    EXPECT_EQ(back.row[1].indices, Idx({1}));
}

TEST(SparseMatrix, ProductIsBTimesA) {
    SparseMatrix a = FromRows({{1, 2}, {0, 1}, {3, 0}}); // 3 x 2
    SparseMatrix b = FromRows({{1, 0, 1}, {0, 2, 0}});   // 2 x 3
    // The second argument is the left factor, so a's row count must equal b's column count, here
    // 3. Row 0 is 1 * (1, 2) + 1 * (3, 0) = (4, 2).
    SparseMatrix p = Product(a, b);                      // B A: 2 x 2
    EXPECT_EQ(p.rows, 2u);
    EXPECT_EQ(p.columns, 2u);
    EXPECT_EQ(ToDense(p.row[0], 2), Val({4, 2}));
    EXPECT_EQ(ToDense(p.row[1], 2), Val({0, 2}));
    EXPECT_EQ(p.row[1].count(), 1); // the zero is not stored
    SparseMatrix q = Product(b, a); // A B: 3 x 3
    EXPECT_EQ(q.rows, 3u);
    EXPECT_EQ(ToDense(q.row[0], 3), Val({1, 4, 1}));
    EXPECT_EQ(ToDense(q.row[2], 3), Val({3, 0, 3}));
    // Products sum in extended precision, like Dot.
    SparseMatrix big = FromRows({{1e16}, {1}, {-1e16}});
    SparseMatrix ones = FromRows({{1, 1, 1}});
    EXPECT_EQ(ToDense(Product(big, ones).row[0], 1), Val({1}));
}

TEST(SparseMatrix, RowByRowArithmetic) {
    SparseMatrix a = FromRows({{1, 0}, {0, 2}});
    SparseMatrix b = FromRows({{-1, 1}, {0, 1}});
    SparseMatrix s = MatrixAdd(a, b);
    EXPECT_EQ(s.row[0].indices, Idx({0, 1}));
    // 1 + (-1) at column 0 stays stored as 0, as in Add; the dense product above drops such a
    // zero.
    EXPECT_EQ(s.row[0].values, Val({0, 1}));
    EXPECT_EQ(ToDense(MatrixSubtract(a, b).row[1], 2), Val({0, 1}));
    EXPECT_EQ(ToDense(MatrixScale(3, a).row[1], 2), Val({0, 6}));
}

TEST(CompressedMatrix, RoundTripKeepsStoredZeros) {
    SparseMatrix m;
    m.columns = m.rows = 2;
    // The second row has no entries, so the round trip must also keep the boundary of an empty
    // row.
    m.row = {FromArrays(2, Val({0, 1}), Idx({0, 1})), FromArrays(2, Val({}), Idx({}))};
    CompressedMatrix c = Compress(m);
    // The count is of stored entries, so the explicit zero is one of the two.
    EXPECT_EQ(c.nonzeros(), 2u);
    SparseMatrix e = Expand(c);
    EXPECT_EQ(e.row[0].values, Val({0, 1}));
    EXPECT_TRUE(e.row[1].empty());
}

} // namespace
} // namespace fw
