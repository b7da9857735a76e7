// Force and torque on the charge sheets of one shape.
#include <gtest/gtest.h>

#include "support/cuboid_field.h"
#include "charge/charge_polygons.h"
#include "charge/charge_sheet.h"

namespace fw {
namespace {

TEST(SheetSamplePoints, AreTheCentroidsOfOneHundredCongruentTriangles) {
    const ChargeSheet s =
        ConstructChargeSheet({0, 0, 1}, {0.1, 0.2, 0}, {1.3, 0.1, 0.2}, {0.4, 0.9, -0.1}, 1);
    const std::vector<Vec3> points = SheetSamplePoints(s);
    ASSERT_EQ(points.size(), 100u);
    const Vec3 e1 = s.b - s.a, e2 = s.apex - s.a;
    Vec3 mean;
    for (std::size_t k = 0; k < points.size(); ++k) {
        mean += points[k];
        // Barycentric coordinates (α, β) of the point: both positive, and below 1 together.
        const Vec3 d = points[k] - s.a;
        const double e11 = Dot(e1, e1), e12 = Dot(e1, e2), e22 = Dot(e2, e2);
        const double det = e11 * e22 - e12 * e12;
        const double alpha = (Dot(d, e1) * e22 - Dot(d, e2) * e12) / det;
        const double beta = (Dot(d, e2) * e11 - Dot(d, e1) * e12) / det;
        // Centroids of the small triangles sit at (i + 1/3, j + 1/3) / 10 or (i + 2/3, j + 2/3) / 10.
        const double fa = alpha * 10 - std::floor(alpha * 10), fb = beta * 10 - std::floor(beta * 10);
        EXPECT_NEAR(fa, fb, 1e-9);
        EXPECT_NEAR(fa, k < 55 ? 1.0 / 3 : 2.0 / 3, 1e-9) << k; // the 55 upright ones first
        EXPECT_LT(alpha + beta, 1.0);
        EXPECT_GT(std::min(alpha, beta), 0.0);
        for (std::size_t j = 0; j < k; ++j) EXPECT_GT(Length(points[j] - points[k]), 1e-3);
    }
    // Their mean is the sheet's centroid (each small triangle has a hundredth of the area).
    EXPECT_LT(Length(mean / 100.0 - (s.a + s.b + s.apex) / 3.0), 1e-14);
}

TEST(ShapeForceTorque, IsZeroForAShapeAloneOrWithoutSheets) {
    ChargeSheetList list;
    AppendChargeHexahedron(list, {0.2, 0.3, 1.1}, BoxCorners({0.1, 0, 0}, {0.1, 0.2, 0.3}), 1);
    const ForceTorque alone = ShapeForceTorque(list, 1, {0.5, 0.5, 0.5});
    EXPECT_EQ(alone.force, Vec3{});
    EXPECT_EQ(alone.torque, Vec3{});
    const ForceTorque none = ShapeForceTorque(list, 2, {});
    EXPECT_EQ(none.force, Vec3{});
    EXPECT_EQ(none.torque, Vec3{});
}

// A small cube magnet B in the field of a large one A acts as a point dipole
// m = M_B V_B / μ0: torque m x B_A and force (m . ∇) B_A, with B_A and its gradient
// taken from the analytic cuboid field. The small magnet's size (1/100 of the
// distance) makes the dipole picture good to about 1e-4.
TEST(ShapeForceTorque, SmallMagnetActsAsADipoleInTheFieldOfAnother) {
    const Vec3 halfA{0.1, 0.08, 0.12}, MA{0.2, -0.1, 1.2};
    const Vec3 c{0.35, 0.2, 0.3};
    const double hb = 0.002;
    const Vec3 MB{1.0, 0.3, -0.4};
    ChargeSheetList list;
    AppendChargeHexahedron(list, MA, BoxCorners({}, halfA), 1);
    AppendChargeHexahedron(list, MB, BoxCorners(c, {hb, hb, hb}), 2);

    const double volume = 8 * hb * hb * hb;
    const Vec3 m = MB * (volume / 1.2566370614e-6);
    const Vec3 B = bench::CuboidChargeField(halfA, MA, c);
    const Vec3 wantTorque = Cross(m, B);
    Vec3 wantForce; // (m . ∇) B by central differences
    const double step = 1e-4;
    const Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int k = 0; k < 3; ++k) {
        const Vec3 dB = (bench::CuboidChargeField(halfA, MA, c + axes[k] * step) -
                         bench::CuboidChargeField(halfA, MA, c - axes[k] * step)) /
                        (2 * step);
        wantForce += dB * m[k];
    }

    const ForceTorque ft = ShapeForceTorque(list, 2, c);
    EXPECT_LT(Length(ft.torque - wantTorque), 2e-4 * Length(wantTorque));
    EXPECT_LT(Length(ft.force - wantForce), 2e-4 * Length(wantForce));

    // About another pivot the torque gains (c - pivot) x F.
    const Vec3 pivot{0.1, -0.2, 0.05};
    const ForceTorque moved = ShapeForceTorque(list, 2, pivot);
    EXPECT_LT(Length(moved.torque - (ft.torque + Cross(c - pivot, ft.force))), 1e-9 * Length(moved.torque));
    EXPECT_EQ(moved.force, ft.force);

    // The result does not depend on the number of threads.
    const ForceTorque serial = ShapeForceTorque(list, 2, c, 1);
    EXPECT_EQ(serial.force, ft.force);
    EXPECT_EQ(serial.torque, ft.torque);
}

} // namespace
} // namespace fw
