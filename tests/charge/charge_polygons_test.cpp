// Charge polygons: the triangle split, the quad and cylinder polygons, and the field
// of a charge quad against the analytic cuboid field.
#include "charge/charge_polygons.h"

#include <gtest/gtest.h>

#include <random>

#include "support/cuboid_field.h"
#include "charge/charge_test_util.h"

namespace fw {
namespace {

bool Same(const Triangle& t, const Vec3& a, const Vec3& b, const Vec3& c) {
    return t[0] == a && t[1] == b && t[2] == c;
}

TEST(ChargePolygonTriangles, SplitsAsTheStructuresDo) {
    const Vec3 P[5] = {{0, 0, 0}, {1, 0, 0}, {1.2, 1, 0}, {0.4, 1.5, 0}, {-0.3, 0.8, 0}};
    EXPECT_TRUE(ChargePolygonTriangles(std::span(P, 2)).empty());

    const auto t3 = ChargePolygonTriangles(std::span(P, 3));
    ASSERT_EQ(t3.size(), 1u);
    EXPECT_TRUE(Same(t3[0], P[0], P[2], P[1]));

    const auto t4 = ChargePolygonTriangles(std::span(P, 4));
    ASSERT_EQ(t4.size(), 2u);
    EXPECT_TRUE(Same(t4[0], P[0], P[2], P[1]));
    EXPECT_TRUE(Same(t4[1], P[0], P[3], P[2]));

    const auto t5 = ChargePolygonTriangles(std::span(P, 5));
    const Vec3 C = (P[0] + P[1] + P[2] + P[3] + P[4]) / 5.0;
    ASSERT_EQ(t5.size(), 5u);
    EXPECT_TRUE(Same(t5[0], C, P[4], P[3]));
    EXPECT_TRUE(Same(t5[1], C, P[3], P[2]));
    EXPECT_TRUE(Same(t5[2], C, P[2], P[1]));
    EXPECT_TRUE(Same(t5[3], C, P[1], P[0]));
    EXPECT_TRUE(Same(t5[4], C, P[0], P[4]));

    ChargeSheetList list;
    EXPECT_EQ(AppendChargePolygon(list, {0, 0, 1}, std::span(P, 5), 4), 5);
    for (const ChargeSheet& s : list) {
        EXPECT_EQ(s.shapeID, 4);
        EXPECT_DOUBLE_EQ(s.sigma, -1.0); // the split reverses the polygon's counter-clockwise turn
    }
}

TEST(HexahedronFaces, TakeTheCornersInTheQuadOrderWithOutwardSheets) {
    std::array<Vec3, 8> V;
    for (int i = 0; i < 8; ++i) V[static_cast<std::size_t>(i)] = {double(i), 0, 0};
    const int want[6][4] = {{0, 1, 3, 2}, {1, 5, 7, 3}, {5, 4, 6, 7},
                            {4, 0, 2, 6}, {4, 5, 1, 0}, {2, 3, 7, 6}};
    const auto faces = HexahedronFaces(V);
    for (int f = 0; f < 6; ++f)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(faces[f][k].x, want[f][k]) << f << " " << k;

    const Vec3 centre{0.3, -0.1, 0.2}, half{0.5, 0.3, 0.2};
    const auto box = BoxCorners(centre, half);
    EXPECT_LT(Length(box[0] - Vec3{-0.2, -0.4, 0.0}), 1e-15);
    EXPECT_LT(Length(box[6] - Vec3{-0.2, 0.2, 0.4}), 1e-15);
    ChargeSheetList list;
    EXPECT_EQ(AppendChargeHexahedron(list, {0, 0, 1}, box, 2), 12);
    for (const ChargeSheet& s : list) {
        const Vec3 c = (s.p1 + s.p2 + s.p3) / 3.0;
        EXPECT_GT(Dot(s.normal, c - centre), 0.0); // outward
        EXPECT_EQ(s.sigma, s.normal.z);
    }
}

// The charge quad's field is the analytic cuboid field, inside and outside.
TEST(ChargeQuad, MatchesTheAnalyticCuboidField) {
    const Vec3 half{0.5, 0.3, 0.2}, M{0.3, -0.2, 1.1};
    ChargeSheetList list;
    AppendChargeHexahedron(list, M, BoxCorners({}, half), 1);
    std::mt19937_64 rng(17);
    std::uniform_real_distribution<double> U(-1, 1);
    double worst = 0;
    for (int i = 0; i < 600; ++i) {
        const double f = i % 2 ? 3.0 : 1.0; // inside the magnet, or around it
        const Vec3 P{f * half.x * U(rng), f * half.y * U(rng), f * half.z * U(rng)};
        const Vec3 ref = bench::CuboidChargeField(half, M, P);
        worst = std::max(worst, testutil::RelativeError(SheetsField(list, P, 0, false, Reporter{}), ref));
    }
    EXPECT_LT(worst, 1e-9);
    // Just inside and outside the top face, away from its edges: B.z jumps by M.z.
    const Vec3 top{0.1, 0.05, half.z};
    const double jump = SheetsField(list, top + Vec3{0, 0, 1e-7}, 0, false, Reporter{}).z -
                        SheetsField(list, top - Vec3{0, 0, 1e-7}, 0, false, Reporter{}).z;
    EXPECT_NEAR(jump, M.z, 1e-6);
}

TEST(CylinderPolygons, RingsCapsAndSides) {
    const CylinderPolygons c = MakeCylinderPolygons(1, 2, 4, 0.5);
    ASSERT_EQ(c.top.size(), 4u);
    ASSERT_EQ(c.bottom.size(), 4u);
    ASSERT_EQ(c.sides.size(), 4u);
    const Vec3 wantTop[4] = {{0, 0.5, 2}, {1, 0, 2}, {0, -0.5, 2}, {-1, 0, 2}};
    const Vec3 wantBottom[4] = {{0, 0.5, -2}, {-1, 0, -2}, {0, -0.5, -2}, {1, 0, -2}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_LT(Length(c.top[i] - wantTop[i]), 1e-15);
        EXPECT_LT(Length(c.bottom[i] - wantBottom[i]), 1e-15);
    }
    // Side o joins the top corners at θ(o+1), θo to the bottom corners below them.
    for (int o = 0; o < 4; ++o) {
        const Quad& q = c.sides[o];
        EXPECT_EQ(q[0], c.top[(o + 1) % 4]);
        EXPECT_EQ(q[1], c.top[o]);
        EXPECT_EQ(q[2], c.bottom[(4 - o) % 4]);
        EXPECT_EQ(q[3], c.bottom[3 - o]);
        EXPECT_LT(Length(Vec3{q[2].x - q[1].x, q[2].y - q[1].y, 0}), 1e-15);
        EXPECT_LT(Length(Vec3{q[3].x - q[0].x, q[3].y - q[0].y, 0}), 1e-15);
    }
    EXPECT_TRUE(MakeCylinderPolygons(1, 2, 0, 1).sides.empty());

    // Sheets: s triangles per cap from five segments on, two per side; all outward.
    for (int s : {3, 4, 7}) {
        ChargeSheetList list;
        const int n = AppendChargeCylinder(list, {0.4, 0.2, 1}, MakeCylinderPolygons(0.7, 1.5, s, 0.8), 3);
        EXPECT_EQ(n, 2 * (s == 3 ? 1 : s == 4 ? 2 : s) + 2 * s);
        for (const ChargeSheet& sh : list) {
            const Vec3 c3 = (sh.p1 + sh.p2 + sh.p3) / 3.0;
            const Vec3 out = std::abs(std::abs(c3.z) - 1.5) < 1e-12 ? Vec3{0, 0, c3.z} : Vec3{c3.x, c3.y, 0};
            EXPECT_GT(Dot(sh.normal, out), 0.0);
        }
    }
    // Fewer than three segments make caps of fewer than three corners: no cap sheets.
    ChargeSheetList two;
    EXPECT_EQ(AppendChargeCylinder(two, {0, 0, 1}, MakeCylinderPolygons(1, 1, 2, 1), 1), 4);
}

// With four segments and ellipse parameter 1 the cylinder is a square prism turned
// by 45 degrees: its field is the cuboid's, turned.
TEST(ChargeCylinder, FourSegmentsGiveATurnedCuboidField) {
    const double r = 0.4, L = 0.7;
    const Vec3 M{0.5, -0.3, 0.9};
    ChargeSheetList list;
    AppendChargeCylinder(list, M, MakeCylinderPolygons(r, L, 4, 1.0), 1);
    const double c = std::sqrt(0.5);
    auto toBox = [&](const Vec3& p) { return Vec3{c * (p.x + p.y), c * (p.y - p.x), p.z}; };
    auto fromBox = [&](const Vec3& p) { return Vec3{c * (p.x - p.y), c * (p.x + p.y), p.z}; };
    const Vec3 half{r * c, r * c, L};
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> U(-1.5, 1.5);
    double worst = 0;
    for (int i = 0; i < 300; ++i) {
        const Vec3 P{U(rng) * r, U(rng) * r, U(rng) * L};
        const Vec3 ref = fromBox(bench::CuboidChargeField(half, toBox(M), toBox(P)));
        worst = std::max(worst, testutil::RelativeError(SheetsField(list, P, 0, false, Reporter{}), ref));
    }
    EXPECT_LT(worst, 1e-9);
}

} // namespace
} // namespace fw
