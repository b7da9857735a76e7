// The closed forms the solver checks and benchmarks lean on, each against a computation of its own: the
// prism's axis field against the charge sheets of the same prism and against the round cylinder's
// formula, and the grounded-box bar summed over z in closed form against the plain triple series.
#include <gtest/gtest.h>

#include <cmath>

#include "charge/charge_polygons.h"
#include "charge/charge_sheet.h"
#include "model/solid_polygons.h"
#include "support/field_references.h"

namespace fw {
namespace {

// Points on the axis of a prism of radius 0.05 and half-length 0.05, inside and out, with Br 1 T.
TEST(FieldReferences, PrismAxisFieldMatchesChargeSheetsAndTheRoundCylinder) {
    const double r = 0.05, half = 0.05;
    const double zs[] = {0.0, 0.03, 0.049, 0.051, 0.07, 0.12, -0.02, -0.051};
    for (int sides : {8, 64}) {
        SCOPED_TRACE(sides);
        ChargeSheetList sheets;
        AppendChargeCylinder(sheets, Vec3(0, 0, 1), MakeCylinderPolygons(r, half, sides, 1), 1);
        for (double z : zs) {
            SCOPED_TRACE(z);
            Vec3 sheetsB = SheetsField(sheets, Vec3(0, 0, z), 0, false, Reporter{});
            if (std::fabs(z) < half) sheetsB.z += 1;
            EXPECT_NEAR(test::PrismAxisField(r, sides, half, 1, z), sheetsB.z, 1e-9);
            EXPECT_NEAR(sheetsB.x, 0, 1e-9);
            EXPECT_NEAR(sheetsB.y, 0, 1e-9);
        }
    }
    // Many sides: the round cylinder, (Br/2)[(z+L)/sqrt(R^2+(z+L)^2) - (z-L)/sqrt(R^2+(z-L)^2)] (L half).
    for (double z : zs) {
        const double round =
            0.5 * ((z + half) / std::hypot(r, z + half) - (z - half) / std::hypot(r, z - half));
        EXPECT_NEAR(test::PrismAxisField(r, 20000, half, 1, z), round, 1e-7) << z;
    }
    // Fewer sides, less charge: the 8-gon's face is 10 % smaller, its field far out about as much.
    EXPECT_LT(test::PrismAxisField(r, 8, half, 1, 0.12),
              0.95 * test::PrismAxisField(r, 20000, half, 1, 0.12));
}

// Away from the bar's faces both sums converge fast; they must agree there, inside the bar and out,
// beyond its end and near the box.
TEST(FieldReferences, BoxBarSummedInZMatchesTheTripleSeries) {
    const Vec3 bar(0.05, 0.05, 0.3);
    for (const Vec3& x : {Vec3(0.02, 0.03, 0), Vec3(0.08, 0.08, 0.25), Vec3(0.04, -0.03, 0.32),
                          Vec3(0.1, 0.05, 0.1), Vec3(-0.02, 0.3, -0.4)}) {
        SCOPED_TRACE(testing::Message() << x.x << "," << x.y << "," << x.z);
        const Vec3 series = test::BoxBarCurrentField(0.5, bar, 1e6, x, 200);
        const Vec3 summed = test::BoxBarCurrentFieldSummedInZ(0.5, bar, 1e6, x, 600);
        EXPECT_GT(Length(series), 1e-3);
        EXPECT_LT(Length(summed - series), 1e-3 * Length(series));
    }
}

} // namespace
} // namespace fw
