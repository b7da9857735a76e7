// Charge sheets: construction, the field of one sheet, the sums with their dropped
// components, periodic images, threads and kernel builds.
#include "charge/charge_sheet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>

#include "charge/charge_kernel.h"
#include "charge/charge_test_util.h"
#include "support/quad_reference.h"

namespace fw {
namespace {

using testutil::RecordingReporter;
using testutil::RelativeError;

// Tests the charge-sheet code from the smallest part upwards: building one sheet, its field at a
// point, the sum over a list, periodic images, batches of points and the vector kernel below them.
// A single sheet's field is held against independent references within a tolerance. The sums,
// batches and kernel builds are instead compared exactly with results put together from the
// simpler calls, so a change in the order of additions can fail them. Random inputs come from
// generators with fixed seeds. The magnetisation here is shared by many tests; on a sheet with
// normal +z it gives a charge density of 1.1.
const Vec3 kM{0.3, -0.2, 1.1};

// Exact comparison: a NaN on either side fails, while 0.0 and -0.0 count as equal, so a negated
// normal such as (-0, -0, -1) still matches (0, 0, -1).
void ExpectVecEq(const Vec3& got, const Vec3& want) {
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.z, want.z);
}

// The tolerance is absolute and applies to each component on its own, not to the length of the
// difference.
void ExpectVecNear(const Vec3& got, const Vec3& want, double tol) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

TEST(ConstructChargeSheet, WorkingOrderTakesTheLongestSideWithTiesToP1P2ThenP3P1) {
    struct Case {
        const char* name;
        Vec3 p1, p2, p3;
        int a, b, apex; // indices 1..3 of the corners
        // True where (a, b, apex) is an odd permutation of the corners, such as 3, 2, 1: the
        // winding is then reversed, and orientedNormal must be the opposite of normal.
        bool flipped;
    };
    // The ties use sides whose lengths come out exactly: (3,4,0) and (5,0,0) both lie 5 from the
    // origin, while the third side is sqrt(20), about 4.47. Rounding therefore cannot decide which
    // side wins.
    const Case cases[] = {
        {"longest p2p3", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 3, 2, 1, true},
        {"longest p1p2", {0, 0, 0}, {2, 0, 0}, {1, 0.5, 0}, 1, 2, 3, false},
        {"longest p3p1", {0, 0, 0}, {0.5, 0.1, 0}, {1, 0, 0}, 1, 3, 2, true},
        {"equilateral keeps p1p2", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1, 2, 3, false},
        {"tie p1p2 = p3p1 takes p1p2", {0, 0, 0}, {3, 4, 0}, {5, 0, 0}, 1, 2, 3, false},
        {"tie p3p1 = p2p3 takes p3p1", {3, 4, 0}, {5, 0, 0}, {0, 0, 0}, 1, 3, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChargeSheet s = ConstructChargeSheet({0, 0, 1}, c.p1, c.p2, c.p3, 7);
        // Slot 0 is a filler, so that the 1-based corner numbers of the table index this array
        // directly.
        const Vec3 p[4] = {{}, c.p1, c.p2, c.p3};
        ExpectVecEq(s.a, p[c.a]);
        ExpectVecEq(s.b, p[c.b]);
        ExpectVecEq(s.apex, p[c.apex]);
        ExpectVecEq(s.orientedNormal, c.flipped ? -s.normal : s.normal);
        // orientedNormal is the direction of (b - a) x (apex - a), and u x v.
        ExpectVecNear(s.orientedNormal, Normalised(Cross(s.b - s.a, s.apex - s.a)), 1e-15);
        ExpectVecNear(Cross(s.u, s.v), s.orientedNormal, 1e-15);
        EXPECT_EQ(s.shapeID, 7);
    }
}

TEST(ConstructChargeSheet, StoresNormalSigmaAndTheDerivedLengths) {
    const ChargeSheet s = ConstructChargeSheet({0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1);
    ExpectVecEq(s.normal, {0, 0, 1});
    ExpectVecEq(s.orientedNormal, {0, 0, -1});
    EXPECT_EQ(s.sigma, 1.0);
    // The longest side is p2p3, so a = (0,1,0), b = (1,0,0) and the apex is the origin. The
    // altitude meets ab at (0.5, 0.5, 0), which halves the side: both feet and the height are
    // sqrt(2)/2, and v points from there to the origin.
    const double r2 = std::sqrt(2.0);
    EXPECT_DOUBLE_EQ(s.length, r2);
    EXPECT_DOUBLE_EQ(s.footA, r2 / 2);
    EXPECT_DOUBLE_EQ(s.footB, r2 / 2);
    EXPECT_DOUBLE_EQ(s.height, r2 / 2);
    EXPECT_DOUBLE_EQ(s.invSideA, 1.0);
    EXPECT_DOUBLE_EQ(s.invSideB, 1.0);
    EXPECT_DOUBLE_EQ(s.slopeA, r2);
    EXPECT_DOUBLE_EQ(s.slopeB, r2);
    EXPECT_DOUBLE_EQ(s.area, 0.5);
    ExpectVecNear(s.u, {1 / r2, -1 / r2, 0}, 1e-15);
    ExpectVecNear(s.v, {-1 / r2, -1 / r2, 0}, 1e-15);

    // A thin triangle with its apex near b: footA, footB, height and slopes.
    const ChargeSheet t = ConstructChargeSheet({0, 0, 1}, {0, 0, 0}, {4, 0, 0}, {3, 0.5, 0}, 1);
    // Here a is the origin, b = (4,0,0) and the altitude from (3, 0.5, 0) lands at x = 3,
    // splitting the side into 3 and 1. The other sides follow as sqrt(9 + 0.25) and sqrt(1 +
    // 0.25), and each slope is sqrt((height / foot)^2 + 1).
    EXPECT_DOUBLE_EQ(t.footA, 3.0);
    EXPECT_DOUBLE_EQ(t.footB, 1.0);
    EXPECT_DOUBLE_EQ(t.height, 0.5);
    EXPECT_DOUBLE_EQ(t.invSideA, 1 / std::sqrt(9.25));
    EXPECT_DOUBLE_EQ(t.invSideB, 1 / std::sqrt(1.25));
    EXPECT_DOUBLE_EQ(t.slopeA, std::sqrt(0.25 / 9 + 1));
    EXPECT_DOUBLE_EQ(t.slopeB, std::sqrt(1.25));
    EXPECT_DOUBLE_EQ(t.area, 1.0);
}

TEST(ConstructChargeSheet, SigmaBelow1eMinus8IsExactlyZero) {
    const Vec3 p1{0, 0, 0}, p2{1, 0, 0}, p3{0, 1, 0};
    // The triangle lies in z = 0, so only the z component of the magnetisation reaches sigma. The
    // values sit just either side of the cutoff, and the last one must be stored unrounded.
    EXPECT_EQ(ConstructChargeSheet({0.5, 0.2, 0.99e-8}, p1, p2, p3, 1).sigma, 0.0);
    EXPECT_EQ(ConstructChargeSheet({0.5, 0.2, -0.99e-8}, p1, p2, p3, 1).sigma, 0.0);
    EXPECT_EQ(ConstructChargeSheet({0.5, 0.2, 1.01e-8}, p1, p2, p3, 1).sigma, 1.01e-8);
}

TEST(ConstructChargeSheet, DegenerateAndNaNTriangles) {
    // Zero area: no charge, so no field and no warnings.
    const ChargeSheet flat = ConstructChargeSheet(kM, {0, 0, 0}, {1, 1, 1}, {1, 1, 1}, 1);
    // Two corners coincide, so the cross product of the sides is zero and there is no direction to
    // normalise.
    EXPECT_EQ(flat.sigma, 0.0);
    ExpectVecEq(flat.normal, {});
    // A NaN corner: no working-order rule holds.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const ChargeSheet bad = ConstructChargeSheet(kM, {0, 0, 0}, {nan, 0, 0}, {0, 1, 0}, 1);
    ExpectVecEq(bad.a, {});
    ExpectVecEq(bad.b, {});
    ExpectVecEq(bad.apex, {});
    ExpectVecEq(bad.orientedNormal, {});

    ChargeSheetList list;
    list.append(flat);
    list.append(ConstructChargeSheet(kM, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1));
    RecordingReporter rec;
    const Vec3 P{0.3, 0.2, 0.5};
    // Shape 0 matches no sheet here, so nothing is skipped. The flat sheet must add neither a
    // value nor a warning, which leaves the field of list[1] alone.
    ExpectVecEq(SheetsField(list, P, 0, true, rec.reporter()), SheetField(list[1], P));
    EXPECT_TRUE(rec.lines().empty());
    list.append(bad); // its field is NaN everywhere: dropped with three lines
    ExpectVecEq(SheetsField(list, P, 0, true, rec.reporter()), SheetField(list[1], P));
    EXPECT_EQ(rec.lines().size(), 3u);
}

TEST(SheetField, ReferenceValues) {
    const ChargeSheet s = ConstructChargeSheet(kM, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1);
    EXPECT_DOUBLE_EQ(s.sigma, 1.1);
    // The reference values carry six decimals, and 5e-7 is half a unit in the last of them.
    ExpectVecNear(SheetField(s, {0.3, 0.2, 0.5}), {-0.005770, -0.019063, 0.108216}, 5e-7);
    ExpectVecNear(SheetField(s, {2.0, -1.0, 0.7}), {0.006632, -0.005310, 0.002938}, 5e-7);
}

TEST(SheetField, MagnetisationInThePlaneGivesNoField) {
    const ChargeSheet s = ConstructChargeSheet({0.7, -1.2, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1);
    EXPECT_EQ(s.sigma, 0.0);
    // The second point lies on side p1p2, where a charged sheet's field can be infinite; with
    // sigma zero the result must still be plain zero.
    for (const Vec3& P : {Vec3{0.3, 0.2, 0.5}, Vec3{0.5, 0, 0}, Vec3{0.2, 0.2, 1e-9}})
        ExpectVecEq(SheetField(s, P), {});
    ChargeSheetList list;
    list.append(s);
    EXPECT_EQ(list.chargedCount(), 0u);
    ExpectVecEq(SheetsField(list, {0.5, 0, 0}, 0, true, Reporter{}), {});
}

// The field agrees with the right-triangle closed form evaluated in 113 bits, for
// triangles of several shapes, at points off the sides' lines.
TEST(SheetField, AgreesWithTheRightTriangleFormInQuadPrecision) {
    struct Tri {
        Vec3 p1, p2, p3;
    };
    // The shapes are a right triangle, a narrow one, a tilted one, and one about 0.02 across
    // placed near (5,5,5), where subtracting nearby coordinates costs digits.
    const Tri tris[] = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                        {{0, 0, 0}, {1, 0, 0}, {0.001, 0.1, 0}},
                        {{0.1, -0.3, 0.2}, {0.9, 0.4, -0.5}, {-0.2, 0.5, 0.7}},
                        {{5, 5, 5}, {5.02, 5, 5}, {5.01, 5.0173, 5.001}}};
    std::mt19937_64 rng(42);
    for (const Tri& t : tris) {
        const ChargeSheet s = ConstructChargeSheet(kM, t.p1, t.p2, t.p3, 1);
        ASSERT_NE(s.sigma, 0.0);
        const double size = s.length;
        const Vec3 c = (s.a + s.b + s.apex) / 3.0;
        std::uniform_real_distribution<double> U(-2 * size, 2 * size);
        double worst = 0;
        for (int i = 0; i < 3000; ++i) {
            Vec3 P = c + Vec3{U(rng), U(rng), U(rng)};
            // Every third point keeps only 1e-5 of its height over the plane: one that was 0.5
            // away ends up 5e-6 away.
            if (i % 3 == 0)
                P = P - s.orientedNormal * Dot(P - s.a, s.orientedNormal) * (1 - 1e-5); // near the plane
            // Close to a side's line the reference form drops a term through its own guards, so it
            // cannot judge the field there; the next test covers that region by quadrature.
            if (testutil::SideLineDistance(s, P) < 1e-3 * size) continue;
            const Vec3 ref = testref::ReferenceSheetField(s.a, s.b, s.apex, s.sigma, P);
            worst = std::max(worst, RelativeError(SheetField(s, P), ref));
        }
        EXPECT_LT(worst, 1e-12);
    }
}

// Near the extensions of a side, the right-triangle form's 1e-8 guards cut a term
// that does not vanish there; the field stays right (checked by direct quadrature).
TEST(SheetField, StaysExactNearTheExtensionsOfASide) {
    const ChargeSheet s = ConstructChargeSheet(kM, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1);
    // Behind a along the line ab, 1e-5 to 1e-4 off it.
    for (const Vec3& offset : {Vec3{1e-4, 2e-5, -3e-5}, Vec3{-4e-5, 1e-5, 6e-5}}) {
        // u is a unit vector, so the point lies about 1.3 from the sheet, far enough for the
        // quadrature, though it is within about 1e-4 of the line through ab.
        const Vec3 P = s.a - s.u * 1.3 + offset;
        const Vec3 ref = testutil::QuadratureSheetField(s, P);
        EXPECT_LT(RelativeError(SheetField(s, P), ref), 1e-12);
        // The right-triangle form with its guards is off by far more here.
        const Vec3 guarded = testref::ReferenceSheetField(s.a, s.b, s.apex, s.sigma, P);
        // Shows that the point really is inside the guarded region; without this the accuracy
        // check above could pass at a point that tests nothing special.
        EXPECT_GT(RelativeError(guarded, ref), 1e-3);
    }
    // Beyond apex on the line a-apex: finite and right.
    const Vec3 P = s.apex + (s.apex - s.a) * 0.8 + Vec3{0, 0, 2e-6};
    const Vec3 B = SheetField(s, P);
    EXPECT_LT(RelativeError(B, testutil::QuadratureSheetField(s, P)), 1e-11);
}

TEST(SheetField, TendsToThePointChargeFieldFarAway) {
    const ChargeSheet s = ConstructChargeSheet(kM, {0.1, -0.3, 0.2}, {0.9, 0.4, -0.5}, {-0.2, 0.5, 0.7}, 1);
    const Vec3 c = (s.a + s.b + s.apex) / 3.0;
    for (const Vec3& dir : {Vec3{1, 0, 0}, Vec3{0.3, -0.8, 0.52}, Vec3{0, 0, -1}}) {
        // Offsets are taken from the centroid, about which a uniform sheet has no dipole moment.
        // The first correction then falls as (size / r)^2, about 1e-6 at 1000 lengths, which fits
        // under the 1e-5 bound.
        const Vec3 d = Normalised(dir) * (1000 * s.length);
        const double r = Length(d);
        const Vec3 point = d * (s.sigma * s.area / (4 * M_PI * r * r * r));
        EXPECT_LT(RelativeError(SheetField(s, c + d), point), 1e-5);
    }
}

TEST(SheetField, NormalComponentJumpsBySigmaAcrossTheSheetAndIsZeroOnIt) {
    const ChargeSheet s = ConstructChargeSheet({0.2, 0.1, 0.8}, {0, 0, 0}, {1, 0, 0}, {0.3, 0.9, 0}, 1);
    // A positive sigma fixes the signs below: the field points away from the sheet on both sides,
    // so it is +sigma/2 along n above and -sigma/2 below.
    ASSERT_GT(s.sigma, 0);
    const Vec3 c = (s.a + s.b + s.apex) / 3.0, n = s.normal;
    for (double d : {1e-4, 1e-6, 1e-7, 2e-8}) {
        SCOPED_TRACE(d);
        const Vec3 above = SheetField(s, c + n * d), below = SheetField(s, c - n * d);
        // The allowance shrinks with the distance, since the field nears sigma/2 only as the point
        // nears the sheet. With sigma 0.8 it is 1.6e-3 at d = 1e-4 and 3.2e-7 at d = 2e-8.
        EXPECT_NEAR(Dot(above, n), s.sigma / 2, s.sigma * 20 * d);
        EXPECT_NEAR(Dot(below, n), -s.sigma / 2, s.sigma * 20 * d);
    }
    // These offsets count as lying on the sheet, where the two one-sided values average to zero.
    // The loop above still expects the full jump at 2e-8, so the switch must fall between 0.9e-8
    // and 2e-8.
    for (double d : {0.0, 5e-9, -0.9e-8}) {
        const Vec3 on = SheetField(s, c + n * d);
        EXPECT_NEAR(Dot(on, n), 0.0, 1e-15);
        EXPECT_TRUE(std::isfinite(on.x) && std::isfinite(on.y));
    }
}

TEST(SheetsField, DropsEachNonFiniteComponentWithOneLineAndSumsTheRest) {
    // A sheet whose frame is exact (u = x, v = y), so that a point on a side is exactly on it.
    ChargeSheetList list;
    list.append(ConstructChargeSheet(kM, {0, 0, 0}, {2, 0, 0}, {1, 1, 0}, 1));
    list.append(ConstructChargeSheet({0.5, 0.5, 0.9}, {2, 0, 1}, {3, 0, 1}, {2, 1, 2}, 2));
    const Vec3 onSide{1.5, 0.5, 0}; // the middle of side b-apex of the first sheet
    const Vec3 first = SheetField(list[0], onSide);
    EXPECT_FALSE(std::isfinite(first.x) || std::isfinite(first.y));
    const Vec3 second = SheetField(list[1], onSide);

    RecordingReporter rec;
    // All three components of the first sheet are dropped, so the sum must equal the second
    // sheet's field exactly: a dropped value leaves no trace in the total.
    ExpectVecEq(SheetsField(list, onSide, 0, true, rec.reporter()), second);
    EXPECT_EQ(rec.lines(), (std::vector<std::string>{kDroppedFieldLines[0], kDroppedFieldLines[1],
                                                     kDroppedFieldLines[2]}));
    EXPECT_EQ(std::string(kDroppedFieldLines[1]),
              "Charge --> Warning: Dropping field (y) point due to infinite value");

    RecordingReporter quiet;
    // Turning the warnings off silences the lines only; the non-finite components are still left
    // out.
    ExpectVecEq(SheetsField(list, onSide, 0, false, quiet.reporter()), second);
    EXPECT_TRUE(quiet.lines().empty());

    // So are the other sides and the corners; skipping the sheet's shape avoids the lines.
    for (const Vec3& P : {Vec3{0.5, 0, 0}, Vec3{0.5, 0.5, 0}, Vec3{0, 0, 0}, Vec3{2, 0, 0}}) {
        EXPECT_FALSE(std::isfinite(SheetField(list[0], P).x));
        RecordingReporter skipped;
        // Skipping shape 1 leaves out the first sheet before its field can be judged, so there is
        // nothing to drop or report.
        ExpectVecEq(SheetsField(list, P, 1, true, skipped.reporter()), SheetField(list[1], P));
        EXPECT_TRUE(skipped.lines().empty());
    }
}

TEST(SheetsField, SumsInListOrderSkippingOneShape) {
    ChargeSheetList list;
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> U(-1, 1);
    for (int i = 0; i < 23; ++i) {
        const Vec3 c{U(rng), U(rng), U(rng)};
        list.append(ConstructChargeSheet({U(rng), U(rng), U(rng)}, c, c + Vec3{0.2, U(rng) * 0.1, 0.05},
                                         c + Vec3{U(rng) * 0.1, 0.2, 0.02}, 1 + i % 3));
    }
    list.append(ConstructChargeSheet({1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 2)); // sigma 0
    EXPECT_EQ(list.size(), 24u);
    EXPECT_EQ(list.chargedCount(), 23u);
    // Six is what blocks of four give whether or not the uncharged sheet takes a slot: 23 / 4 and
    // 24 / 4 both round up to 6.
    EXPECT_EQ(list.blocks().size(), 6u);
    // The shape IDs run from 1 to 3, so 0 skips nothing and 2 leaves out every third sheet.
    for (int skip : {0, 2}) {
        const Vec3 P{0.1, 0.7, -0.4};
        Vec3 want;
        // Floating-point addition depends on order, so the exact match below holds only if the sum
        // adds the sheets in list order.
        for (const ChargeSheet& s : list)
            if (s.shapeID != skip) want += SheetField(s, P);
        ExpectVecEq(SheetsField(list, P, skip, true, Reporter{}), want);
    }
    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(list.blocks().empty());
    ExpectVecEq(SheetsField(list, {0, 0, 0}, 0, true, Reporter{}), {});
}

TEST(PeriodicSheetsField, AddsTheImagesPlusThenMinus) {
    ChargeSheetList list;
    list.append(ConstructChargeSheet(kM, {0, 0, 0}, {0.5, 0, 0}, {0.25, 0.125, 0}, 1));
    list.append(ConstructChargeSheet({0, 0.4, 0.9}, {0, 0, 0.5}, {0.2, 0.3, 0.5}, {0, 0.4, 0.6}, 2));
    // The images stand at steps of 1, twice the vector given here. A count of 3 adds steps 1 and 2
    // on each side, all the plus images before the minus ones.
    const Vec3 P{0.15, 0.3, 0.35}, periodic{0.5, 0, 0};
    auto S = [&](const Vec3& X) { return SheetsField(list, X, 0, true, Reporter{}); };
    Vec3 want = S(P);
    want += S(P + Vec3{1, 0, 0});
    want += S(P + Vec3{2, 0, 0});
    want += S(P - Vec3{1, 0, 0});
    want += S(P - Vec3{2, 0, 0});
    ExpectVecEq(PeriodicSheetsField(list, P, 3, periodic, Reporter{}), want);
    // Counts of 1 or less add no images, so only the point itself contributes.
    for (int periods : {0, 1, -2})
        ExpectVecEq(PeriodicSheetsField(list, P, periods, periodic, Reporter{}), S(P));

    // Each image reports its own dropped components, in order.
    RecordingReporter rec;
    // 2.125 and the steps are exact in binary, so the image lands on the side with y and z exactly
    // 0. The other images, at x = 1.125, 2.125, 3.125 and 4.125, miss it.
    const Vec3 onSide{2.125, 0, 0}; // only its image at P - 2T = (0.125, 0, 0) lies on a side
    PeriodicSheetsField(list, onSide, 3, periodic, rec.reporter());
    EXPECT_EQ(rec.lines().size(), 3u);
}

TEST(SheetsFieldMany, GivesTheOnePointResultsAndLinesWhateverTheThreads) {
    ChargeSheetList list;
    std::mt19937_64 rng(9);
    std::uniform_real_distribution<double> U(-1, 1);
    for (int i = 0; i < 41; ++i) {
        const Vec3 c{U(rng), U(rng), U(rng)};
        list.append(ConstructChargeSheet({U(rng), U(rng), U(rng)}, c, c + Vec3{0.2, U(rng) * 0.1, 0.05},
                                         c + Vec3{U(rng) * 0.1, 0.2, 0.02}, 1 + i % 4));
    }
    std::vector<Vec3> points(301);
    for (Vec3& p : points) p = {U(rng), U(rng), U(rng)};
    // Sheets 5 and 9 both have shape ID 2, so skipping shape 3 does not remove them.
    points[17] = list[5].a; // on a corner: three lines
    points[200] = list[9].a;

    RecordingReporter serial;
    std::vector<Vec3> want, wantPeriodic;
    for (const Vec3& p : points) want.push_back(SheetsField(list, p, 3, true, serial.reporter()));
    for (const Vec3& p : points)
        wantPeriodic.push_back(PeriodicSheetsField(list, p, 2, {0.3, 0.1, 0}, serial.reporter()));
    // Two corner points, three components each, in two passes: 2 * 3 * 2 = 12. The plain pass runs
    // first for all points, the same order as the batch calls below.
    ASSERT_EQ(serial.lines().size(), 12u);

    for (int threads : {1, 2, 7, 0}) {
        SCOPED_TRACE(threads);
        RecordingReporter rec;
        std::vector<Vec3> out(points.size()), outPeriodic(points.size());
        SheetsFieldMany(list, points, out, 3, true, rec.reporter(), threads);
        PeriodicSheetsFieldMany(list, points, outPeriodic, 2, {0.3, 0.1, 0}, rec.reporter(), threads);
        for (std::size_t i = 0; i < points.size(); ++i) {
            ExpectVecEq(out[i], want[i]);
            ExpectVecEq(outPeriodic[i], wantPeriodic[i]);
        }
        // Lines must come out point by point whatever the thread count. They name only the
        // component, so lines of two points mixed together would show up as a changed x, y, z
        // sequence.
        EXPECT_EQ(rec.lines(), serial.lines());
    }
}

// The baseline and AVX2 builds of the kernel give the same bits.
TEST(ChargeKernel, BuildsAgreeBitForBit) {
    if (!charge_detail::KernelIsaAvailable(KernelIsa::Avx2)) GTEST_SKIP() << "no AVX2 on this processor";
    ChargeSheetList list;
    std::mt19937_64 rng(21);
    std::uniform_real_distribution<double> U(-1, 1);
    for (int i = 0; i < 50; ++i) {
        const Vec3 c{U(rng), U(rng), U(rng)};
        list.append(ConstructChargeSheet({U(rng), U(rng), U(rng)}, c, c + Vec3{0.3, U(rng) * 0.1, 0.05},
                                         c + Vec3{U(rng) * 0.1, 0.2, 0.02}, 1));
    }
    // The selected build is shared state that the field functions use, so the test notes it here
    // and puts it back at the end for the tests that follow.
    const KernelIsa before = charge_detail::ActiveKernelIsa();
    for (int i = 0; i < 200; ++i) {
        // The first point is a corner of a sheet, so the builds are also compared where some lanes
        // are not finite.
        const Vec3 P = i == 0 ? list[3].a : Vec3{U(rng), U(rng), U(rng)};
        ASSERT_TRUE(charge_detail::SelectKernelIsa(KernelIsa::Base));
        const Vec3 base = SheetsField(list, P, 0, false, Reporter{});
        const Vec3 one = SheetField(list[7], P);
        ASSERT_TRUE(charge_detail::SelectKernelIsa(KernelIsa::Avx2));
        ExpectVecEq(SheetsField(list, P, 0, false, Reporter{}), base);
        ExpectVecEq(SheetField(list[7], P), one);
    }
    charge_detail::SelectKernelIsa(before);
}

// Distance between two doubles in steps of representable values. For equal signs, neighbouring
// doubles have neighbouring bit patterns, even across a power of two, so the difference of the
// patterns read as integers is the count: 1.0 and the next double give 1. Equal values, zeros of
// either sign and two NaNs give 0.
double Ulps(double a, double b) {
    if (a == b || (std::isnan(a) && std::isnan(b))) return 0;
    std::int64_t ia, ib;
    std::memcpy(&ia, &a, 8);
    std::memcpy(&ib, &b, 8);
    // Patterns of opposite sign do not lie on one integer scale, so the gap is counted in units of
    // the smallest subnormal. Any sizeable gap overflows to infinity and fails the bound.
    if ((ia < 0) != (ib < 0)) return std::fabs(a - b) / 4.9e-324;
    return std::fabs(static_cast<double>(ia - ib));
}

TEST(ChargeKernel, LogAndAtan2AreWithinOneUlp) {
    std::mt19937_64 rng(8);
    // exp overflows a double just above 709, so exponents up to 700 leave room for the factor of
    // up to 2, and the smallest inputs remain normal numbers.
    std::uniform_real_distribution<double> E(-700, 700), M(0.5, 2), S(-1, 1), X(-20, 20);
    double worstLog = 0, worstAtan = 0;
    for (int i = 0; i < 50000; ++i) {
        double in[4], y[4], x[4], out[4];
        for (int l = 0; l < 4; ++l) {
            // Every fifth input lies within 1e-6 of 1, where the logarithm is close to zero and a
            // small absolute error becomes many units in the last place.
            in[l] = i % 5 == 0 ? 1 + S(rng) * 1e-6 : std::exp(E(rng)) * M(rng);
            y[l] = S(rng) * std::pow(10.0, X(rng));
            // Every third x has 0.5 to 2 times the size of y with either sign, which keeps the
            // ratio near 1 in all quadrants. Independent exponents would mostly give ratios far
            // from 1.
            x[l] = i % 3 == 0 ? y[l] * M(rng) * (S(rng) < 0 ? -1 : 1) : S(rng) * std::pow(10.0, X(rng));
        }
        charge_detail::VectorLogBase(in, out);
        for (int l = 0; l < 4; ++l) worstLog = std::max(worstLog, Ulps(out[l], std::log(in[l])));
        charge_detail::VectorAtan2Base(y, x, out);
        for (int l = 0; l < 4; ++l) worstAtan = std::max(worstAtan, Ulps(out[l], std::atan2(y[l], x[l])));
    }
    EXPECT_LE(worstLog, 1.0);
    EXPECT_LE(worstAtan, 1.0);

    const double inf = std::numeric_limits<double>::infinity();
    // Covers both zeros (minus infinity), a negative number (NaN), infinity, NaN, two subnormals
    // and 1, whose logarithm is exactly 0. The function takes four lanes at a time, hence the two
    // calls.
    const double special[8] = {0.0, -0.0, -1.0, inf, std::nan(""), 4.9e-324, 1e-310, 1.0};
    double out[8];
    charge_detail::VectorLogBase(special, out);
    charge_detail::VectorLogBase(special + 4, out + 4);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Ulps(out[i], std::log(special[i])), 0) << special[i];
    // With both arguments zero, atan2 is decided by the signs alone: the four lanes must give 0,
    // -0, pi and -pi.
    const double zy[4] = {0.0, -0.0, 0.0, -0.0}, zx[4] = {0.0, 0.0, -0.0, -0.0};
    charge_detail::VectorAtan2Base(zy, zx, out);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Ulps(out[i], std::atan2(zy[i], zx[i])), 0);
}

} // namespace
} // namespace fw
