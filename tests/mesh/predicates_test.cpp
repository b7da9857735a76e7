// Orient3d and InSphere against exact integer arithmetic on inputs that defeat the floating-point filter.
#include "mesh/predicates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "exact_reference.h"

namespace fw {
namespace {

using test::ExactInSphereSign;
using test::ExactOrientSign;
using test::Sign;

class Predicates : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { InitExact(); }
    std::mt19937_64 rng{12345};
    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
    Vec3 randomPoint(double scale) {
        return {uniform(-scale, scale), uniform(-scale, scale), uniform(-scale, scale)};
    }
};

TEST_F(Predicates, InitExactComputesTheConstants) {
    EXPECT_EQ(Epsilon, std::ldexp(1.0, -53));
    EXPECT_EQ(Orient3dErrorBoundA, (7.0 + 56.0 * Epsilon) * Epsilon);
    EXPECT_EQ(InSphereErrorBoundA, (16.0 + 224.0 * Epsilon) * Epsilon);
}

TEST_F(Predicates, SignConventionsOfSimpleConfigurations) {
    // d below the plane of a, b, c (seen counter-clockwise from +z): +1, six times the volume 1/6.
    EXPECT_EQ(Orient3d({1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, -1}), 1.0);
    EXPECT_EQ(Orient3d({1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 1}), -1.0);
    // The corners of a square are coplanar.
    EXPECT_EQ(Orient3d({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}), 0.0);
    // With Orient3d(a, b, c, d) > 0, InSphere is positive inside the sphere and negative outside.
    const Vec3 a{1, 0, 0}, b{0, 1, 0}, c{0, 0, 0}, d{0, 0, -1};
    ASSERT_GT(Orient3d(a, b, c, d), 0.0);
    EXPECT_GT(InSphere(a, b, c, d, {0.5, 0.5, -0.5}), 0.0);
    EXPECT_LT(InSphere(a, b, c, d, {3, 3, 3}), 0.0);
    EXPECT_LT(InSphere(b, a, c, d, {0.5, 0.5, -0.5}), 0.0); // reversed orientation reverses the sign
}

TEST_F(Predicates, CubeCornersAreCospherical) {
    // Every five corners of a cube lie on one sphere: exactly zero, at any scale and offset.
    for (double scale : {1.0, 10000.0, 1e-6, 3.0e7}) {
        for (const Vec3 offset : {Vec3{0, 0, 0}, Vec3{0.1, -0.7, 12345.678}}) {
            std::vector<Vec3> corners;
            for (int i = 0; i < 8; ++i)
                corners.push_back(
                    Vec3{(i & 1 ? scale : -scale), (i & 2 ? scale : -scale), (i & 4 ? scale : -scale)} +
                    offset);
            for (int skip = 0; skip < 8; ++skip) {
                std::vector<Vec3> p;
                for (int i = 0; i < 8 && p.size() < 5; ++i)
                    if (i != skip) p.push_back(corners[static_cast<std::size_t>(i)]);
                const int exact = ExactInSphereSign(p[0], p[1], p[2], p[3], p[4]);
                EXPECT_EQ(Sign(InSphere(p[0], p[1], p[2], p[3], p[4])), exact) << scale << " skip " << skip;
                EXPECT_EQ(Sign(InSphereExact(p[0], p[1], p[2], p[3], p[4])), exact);
            }
            // Four corners of one face are coplanar.
            EXPECT_EQ(Orient3d(corners[0], corners[1], corners[3], corners[2]), 0.0);
        }
    }
}

TEST_F(Predicates, NearCoplanarPointsGetTheExactSign) {
    int filtered = 0;
    for (int n = 0; n < 3000; ++n) {
        const double scale = n % 3 == 0 ? 1.0 : (n % 3 == 1 ? 10000.0 : 1e-3);
        const Vec3 a = randomPoint(scale), b = randomPoint(scale), c = randomPoint(scale);
        // A point on the plane through a, b, c, rounded, then nudged by a few ulps.
        const double s = uniform(-2, 2), t = uniform(-2, 2);
        Vec3 d = a + (b - a) * s + (c - a) * t;
        const int nudge = static_cast<int>(n % 7) - 3;
        d.z = std::nextafter(d.z, nudge > 0 ? INFINITY : -INFINITY);
        for (int k = 0; k < std::abs(nudge); ++k) d.x = std::nextafter(d.x, INFINITY);
        const int exact = ExactOrientSign(a, b, c, d);
        const std::uint64_t before = ExactOrientCount();
        EXPECT_EQ(Sign(Orient3d(a, b, c, d)), exact) << n;
        EXPECT_EQ(Sign(Orient3dExact(a, b, c, d)), exact) << n;
        if (ExactOrientCount() != before) ++filtered;
    }
    EXPECT_GT(filtered, 1000); // these inputs are meant to need the exact stage
}

TEST_F(Predicates, ExactlyRepresentableCoplanarPointsGiveZero) {
    for (int n = 0; n < 500; ++n) {
        // Points with small integer coordinates on the plane z = 3x - 2y + 7 (exact in doubles).
        auto onPlane = [&](double x, double y) { return Vec3{x, y, 3 * x - 2 * y + 7}; };
        auto r = [&] { return std::floor(uniform(-1000, 1000)); };
        const Vec3 a = onPlane(r(), r()), b = onPlane(r(), r()), c = onPlane(r(), r()), d = onPlane(r(), r());
        EXPECT_EQ(Orient3d(a, b, c, d), 0.0);
        EXPECT_EQ(Orient3d(a * 1e-5, b * 1e-5, c * 1e-5, d * 1e-5) == 0.0,
                  ExactOrientSign(a * 1e-5, b * 1e-5, c * 1e-5, d * 1e-5) == 0);
    }
}

TEST_F(Predicates, NearCosphericalPointsGetTheExactSign) {
    int filtered = 0;
    for (int n = 0; n < 2000; ++n) {
        const double r = n % 2 ? 1.0 : 10000.0;
        const Vec3 centre = randomPoint(r);
        auto onSphere = [&] {
            Vec3 u = randomPoint(1.0);
            return centre + Normalised(u) * r;
        };
        const Vec3 a = onSphere(), b = onSphere(), c = onSphere(), d = onSphere();
        Vec3 e = onSphere();
        if (n % 5 == 0) e.y = std::nextafter(e.y, INFINITY);
        const int exact = ExactInSphereSign(a, b, c, d, e);
        const std::uint64_t before = ExactInSphereCount();
        EXPECT_EQ(Sign(InSphere(a, b, c, d, e)), exact) << n;
        EXPECT_EQ(Sign(InSphereExact(a, b, c, d, e)), exact) << n;
        if (ExactInSphereCount() != before) ++filtered;
    }
    EXPECT_GT(filtered, 1000);
}

TEST_F(Predicates, WidelyDifferentMagnitudes) {
    // 1e4 and 1e-6 in one tetrahedron; the sign depends on the small coordinates.
    for (int n = 0; n < 1000; ++n) {
        const Vec3 a{10000.0, uniform(-1e-6, 1e-6), 0.0};
        const Vec3 b{-10000.0, uniform(-1e-6, 1e-6), uniform(-1e-6, 1e-6)};
        const Vec3 c{uniform(-1e-6, 1e-6), 10000.0, uniform(-1e-6, 1e-6)};
        const Vec3 d{uniform(-1e-6, 1e-6), uniform(-1e-6, 1e-6), uniform(-1e-6, 1e-6) * 1e-6};
        const Vec3 e{uniform(-1e-6, 1e-6), -10000.0, uniform(-1e-6, 1e-6)};
        EXPECT_EQ(Sign(Orient3d(a, b, c, d)), ExactOrientSign(a, b, c, d)) << n;
        EXPECT_EQ(Sign(InSphere(a, b, c, e, d)), ExactInSphereSign(a, b, c, e, d)) << n;
        // A point a hair off the equator of the sphere through a, b, c, e.
        const Vec3 f{uniform(-1e-6, 1e-6), uniform(-1e-6, 1e-6), 10000.0 + uniform(-1e-6, 1e-6)};
        EXPECT_EQ(Sign(InSphere(a, b, c, e, f)), ExactInSphereSign(a, b, c, e, f)) << n;
    }
}

TEST_F(Predicates, UlpGridAroundADegenerateConfiguration) {
    // Shewchuk's classic test: move one point of a degenerate set over a grid of neighbouring doubles.
    const Vec3 a{0.5, 0.5, 0.5}, b{12, 12, 12}, c{24, 24, 24.0000001};
    for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 32; ++j) {
            Vec3 d{0.5, 0.5, 0.5};
            for (int k = 0; k < i; ++k) d.x = std::nextafter(d.x, 1.0);
            for (int k = 0; k < j; ++k) d.y = std::nextafter(d.y, 1.0);
            EXPECT_EQ(Sign(Orient3d(a, b, c, d)), ExactOrientSign(a, b, c, d));
            // d moving across the sphere through four points that pass through (0.5, 0.5, 0.5).
            const Vec3 p = {0.5 + 0.25, 0.5, 0.5}, q = {0.5, 0.5 + 0.25, 0.5}, r = {0.5, 0.5, 0.5 + 0.25};
            const Vec3 o{0.5 + 0.25, 0.5 + 0.25, 0.5 + 0.25};
            EXPECT_EQ(Sign(InSphere(p, q, r, o, d)), ExactInSphereSign(p, q, r, o, d));
        }
}

TEST_F(Predicates, SwappingTwoPointsNegatesTheResult) {
    for (int n = 0; n < 2000; ++n) {
        Vec3 a = randomPoint(1.0), b = randomPoint(1.0), c = randomPoint(1.0);
        Vec3 d =
            n % 2 ? randomPoint(1.0) : a + (b - a) * 0.375 + (c - a) * 0.25; // half of them nearly coplanar
        const double o = Orient3d(a, b, c, d), swapped = Orient3d(b, a, c, d);
        EXPECT_EQ(o, -swapped) << n;
        EXPECT_EQ(Orient3dExact(a, b, c, d), -Orient3dExact(b, a, c, d)) << n;
    }
}

TEST_F(Predicates, ExactStageRunsOnlyWhenTheFilterCannotDecide) {
    ResetExactCounts();
    EXPECT_EQ(ExactOrientCount(), 0u);
    Orient3d({1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, -1});
    InSphere({1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, -1}, {0.2, 0.2, -0.2});
    EXPECT_EQ(ExactOrientCount(), 0u);
    EXPECT_EQ(ExactInSphereCount(), 0u);
    // Coplanar and cospherical inputs: the fast result is 0, which never passes the strict filter.
    Orient3d({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0});
    InSphere({1, 1, 1}, {-1, 1, 1}, {1, -1, 1}, {1, 1, -1}, {-1, -1, -1});
    EXPECT_EQ(ExactOrientCount(), 1u);
    EXPECT_EQ(ExactInSphereCount(), 1u);
    // The exact stages called on their own are not counted.
    Orient3dExact({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0});
    EXPECT_EQ(ExactOrientCount(), 1u);
}

TEST_F(Predicates, QuickInSphereTestAcceptsOnlyWhatTheStatedFilterAccepts) {
    // The quick test in front of the stated filter must never accept a determinant the stated filter
    // would send to the exact stage. Its bound is tightest when every coordinate difference has the same
    // magnitude, so besides random and nearly cospherical points there are corners of a cube around e,
    // nudged by ulps, and mixed magnitudes.
    int quick = 0, total = 0;
    auto check = [&](const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, const Vec3& e) {
        const detail::InSphereTerms t = detail::InSphereFloat(a, b, c, d, e);
        const bool accepted = detail::InSphereQuickFilter(t);
        if (accepted) {
            ++quick;
            EXPECT_TRUE(detail::InSphereFilterA(t)) << total;
        }
        ++total;
    };
    for (int n = 0; n < 4000; ++n) {
        const double scale = n % 4 == 0 ? 1.0 : (n % 4 == 1 ? 10000.0 : (n % 4 == 2 ? 1e-6 : 3e7));
        check(randomPoint(scale), randomPoint(scale), randomPoint(scale), randomPoint(scale), randomPoint(scale));
        // Cube corners around e: all twelve differences of magnitude scale, a few ulps apart.
        const Vec3 e = randomPoint(scale);
        Vec3 p[4];
        for (int k = 0; k < 4; ++k) {
            const int bits = static_cast<int>(rng() & 7);
            p[k] = {e.x + (bits & 1 ? scale : -scale), e.y + (bits & 2 ? scale : -scale),
                    e.z + (bits & 4 ? scale : -scale)};
            for (int u = static_cast<int>(rng() % 4); u > 0; --u) p[k].x = std::nextafter(p[k].x, INFINITY);
            for (int u = static_cast<int>(rng() % 4); u > 0; --u) p[k].z = std::nextafter(p[k].z, -INFINITY);
        }
        check(p[0], p[1], p[2], p[3], e);
        // Near the sphere through four random points.
        const Vec3 a = randomPoint(scale), b = randomPoint(scale), c = randomPoint(scale), d = randomPoint(scale);
        Vec3 f = a + (b - a) * uniform(0, 1e-9);
        check(a, b, c, d, f);
        // Mixed magnitudes.
        check({scale, uniform(-1e-6, 1e-6), 0.0}, {-scale, 1e-6, 0.0}, {0.0, scale, uniform(-1e-6, 1e-6)},
              {0.0, 0.0, scale}, {uniform(-1e-6, 1e-6), uniform(-1e-6, 1e-6), uniform(-1e-6, 1e-6)});
    }
    EXPECT_GT(quick, total / 2); // it does decide most inputs
}

TEST_F(Predicates, ExactStageApproximatesTheDeterminant) {
    // On well-conditioned inputs the exact stage agrees with plain evaluation to rounding.
    for (int n = 0; n < 200; ++n) {
        const Vec3 a = randomPoint(5), b = randomPoint(5), c = randomPoint(5), d = randomPoint(5),
                   e = randomPoint(5);
        const double o = Orient3d(a, b, c, d), oe = Orient3dExact(a, b, c, d);
        EXPECT_NEAR(oe, o, 1e-12 * std::fabs(o) + 1e-300);
        const double s = InSphere(a, b, c, d, e), se = InSphereExact(a, b, c, d, e);
        EXPECT_NEAR(se, s, 1e-10 * std::fabs(s) + 1e-300);
    }
}

} // namespace
} // namespace fw
