// The numerical work of the data-analysis built-ins.
#include <gtest/gtest.h>

#include <cmath>

#include "host/recording_host.h"
#include "script/analysis.h"

namespace fw {
namespace {

using V = std::vector<double>;

// Checks the numerical functions on small vectors whose results can be worked out by hand. The
// functions are called directly, without a script, and take the x values before the y values where
// they need both. Exact comparisons stand where the result is exact in double, tolerances where
// rounding enters. The polynomial fit also takes a Reporter: an empty one where the fit succeeds,
// one with a recording host where its message is read back.
TEST(Analysis, ForwardDifferenceRepeatsTheLastStep) {
    EXPECT_EQ(ForwardDifference(V{0, 1, 2}, V{0, 1, 4}), (V{1, 3, 3}));
    EXPECT_EQ(ForwardDifference(V{0, 2}, V{1, 0}), (V{-0.5, -0.5}));
    V d = ForwardDifference(V{1, 1, 2}, V{0, 1, 1}); // equal neighbours: no message, an infinity
    EXPECT_EQ(d[0], INFINITY);
    EXPECT_EQ(d[1], 0);
}

TEST(Analysis, MeanAndPopulationStdev) {
    // The sum is 40, so the mean is 5; the squared deviations add up to 32, and 32 / 8 = 4 has the
    // root 2. Dividing by n - 1 = 7 would not give 2.
    const V v{2, 4, 4, 4, 5, 5, 7, 9};
    EXPECT_EQ(MeanOf(v), 5);
    EXPECT_EQ(PopulationStdev(v), 2);
    EXPECT_EQ(MeanOf(V{-3.5}), -3.5);
    EXPECT_EQ(PopulationStdev(V{-3.5}), 0);
}

TEST(Analysis, ExtremesKeepTheFirstOfEqualValues) {
    EXPECT_EQ(MaximumOf(V{3, -1, 7, 7, 2}), 7);
    EXPECT_EQ(MinimumOf(V{3, -1, 7, -1, 2}), -1);
    EXPECT_EQ(MaximumOf(V{4}), 4);
    EXPECT_EQ(MinimumOf(V{4}), 4);
    EXPECT_TRUE(std::isnan(MaximumOf(V{NAN, 1}))); // nothing is greater than a NaN start
    EXPECT_EQ(MinimumOf(V{1, NAN, 0}), 0);
}

TEST(Analysis, MovingAverageCutsTheWindowAtBothEnds) {
    const V v{1, 2, 4, 8, 16, 32, 64, 128};
    // With 2, the window of index i runs from i - 1 to i + 2, and the divisor is the number of
    // values left after the cut.
    V s = MovingAverage(v, 2);
    ASSERT_EQ(s.size(), 8u);
    EXPECT_DOUBLE_EQ(s[0], (1 + 2 + 4) / 3.0);       // v[0..2]
    EXPECT_DOUBLE_EQ(s[1], (1 + 2 + 4 + 8) / 4.0);   // v[0..3]
    EXPECT_DOUBLE_EQ(s[3], (4 + 8 + 16 + 32) / 4.0); // v[2..5]
    EXPECT_DOUBLE_EQ(s[6], (32 + 64 + 128) / 3.0);   // v[5..7]
    EXPECT_DOUBLE_EQ(s[7], (64 + 128) / 2.0);        // v[6..7]
    EXPECT_EQ(MovingAverage(V{5, 5, 5, 5}, 1), (V{5, 5, 5, 5}));
}

TEST(Analysis, LinearFit) {
    Vec3 f = LinearFit(V{1, 2, 3}, V{2, 4, 6});
    EXPECT_EQ(f.x, 2);
    EXPECT_EQ(f.y, 0);
    EXPECT_DOUBLE_EQ(f.z, 1);
    // z is the correlation: Sxy = -2, Sxx = 5 and Syy = 4 give -2 / sqrt(20).
    Vec3 g = LinearFit(V{0, 1, 2, 3}, V{1, -1, 1, -1}); // slope -0.4, intercept 0.6
    EXPECT_DOUBLE_EQ(g.x, -0.4);
    EXPECT_DOUBLE_EQ(g.y, 0.6);
    EXPECT_NEAR(g.z, -0.4472135955, 1e-10);
    EXPECT_TRUE(std::isnan(LinearFit(V{1, 1}, V{0, 2}).x)); // constant x: no message
}

TEST(Analysis, PolynomialFitThroughTheNormalEquations) {
    const V x{-2, -1, 0, 1, 2, 3};
    V y;
    for (double t : x) y.push_back(1 - 2 * t + 0.5 * t * t);
    V c;
    ASSERT_TRUE(PolynomialFit(x, y, 3, Reporter{}, c));
    ASSERT_EQ(c.size(), 3u);
    EXPECT_NEAR(c[0], 1, 1e-13);
    EXPECT_NEAR(c[1], -2, 1e-13);
    EXPECT_NEAR(c[2], 0.5, 1e-13);
    // Two coefficients: the least-squares line of the same points.
    ASSERT_TRUE(PolynomialFit(x, y, 2, Reporter{}, c));
    // Slope -1.5, intercept 2.5; c[k] belongs to x to the power k, so c[0] is the intercept.
    Vec3 line = LinearFit(x, y);
    EXPECT_NEAR(c[0], line.y, 1e-12);
    EXPECT_NEAR(c[1], line.x, 1e-12);
    // One coefficient: the mean.
    ASSERT_TRUE(PolynomialFit(x, y, 1, Reporter{}, c));
    EXPECT_NEAR(c[0], MeanOf(y), 1e-13);
}

TEST(Analysis, PolynomialFitReportsASingularNormalMatrix) {
    // All x = 0: the normal matrix ((3, 0), (0, 0)) has a zero pivot.
    RecordingHost host;
    V c{7};
    EXPECT_FALSE(PolynomialFit(V{0, 0, 0}, V{1, 2, 3}, 2, Reporter{&host, nullptr}, c));
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].text, "QCholesky() Failed!");
    EXPECT_EQ(host.messages()[0].caption, "Fluxwise");
}

} // namespace
} // namespace fw
