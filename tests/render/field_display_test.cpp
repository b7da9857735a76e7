// The field lists: the HLS rule, the slice texture's colour scale, contour crossings and labels, the
// slice and element arrows.
#include <gtest/gtest.h>

#include <cmath>

#include "fem/field_test_mesh.h"
#include "mesh/mesh.h"
#include "render/field_display.h"

namespace fw {
namespace {

std::array<int, 3> Rgb(std::uint32_t c) {
    return {int(c & 0xff), int(c >> 8 & 0xff), int(c >> 16 & 0xff)};
}

std::array<int, 4> Texel(const TextureImage& t, std::size_t i) {
    const std::uint8_t* p = &t.rgba[i * 4];
    return {p[0], p[1], p[2], p[3]};
}

// The HLS rule written from its definition with real numbers (hue in [0, 255) as 360 degrees, the
// luminance and saturation as fractions of 255), for comparison with the integer rule.
std::array<double, 3> HlsReference(double h, double l, double s) {
    l /= 255, s /= 255;
    const double m2 = l <= 0.5 ? l * (1 + s) : l + s - l * s, m1 = 2 * l - m2;
    auto channel = [&](double hue) {
        hue = std::fmod(hue + 255, 255);
        if (hue < 42.5) return m1 + (m2 - m1) * hue / 42.5;
        if (hue < 127.5) return m2;
        if (hue < 170) return m1 + (m2 - m1) * (170 - hue) / 42.5;
        return m1;
    };
    return {channel(h + 85) * 255, channel(h) * 255, channel(h - 85) * 255};
}

TEST(HlsColour, EndsOfTheSliceScaleAndAgreementWithTheRealRule) {
    EXPECT_EQ(Rgb(HlsColour(0, 130, 230)), (std::array<int, 3>{242, 17, 17}));
    EXPECT_EQ(Rgb(HlsColour(200, 130, 230)), (std::array<int, 3>{177, 17, 242}));
    for (int h = 0; h <= 200; h += 5) {
        for (int l : {60, 130, 150, 200}) {
            const auto c = Rgb(HlsColour(h, l, 230));
            const auto want = HlsReference(h, l, 230);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(c[k], want[k], 6) << h << " " << l << " " << k;
        }
    }
}

FieldDisplayOptions Options(int n) {
    FieldDisplayOptions o;
    o.origin = {-0.1, -0.1, 0}, o.cornerA = {0.1, -0.1, 0}, o.cornerB = {-0.1, 0.1, 0};
    o.columns = o.rows = n;
    return o;
}

TEST(SliceTexture, ColourScaleGrayscaleZeroAndClamping) {
    FieldDisplayOptions o = Options(2);
    o.sliceMinimum = 0.1, o.sliceMaximum = 0.5;
    // A value at the minimum is hue 200, at the maximum and above it hue 0, 0 stays transparent.
    const std::vector<double> values{0.1, 0.0, 0.5, 7.0};
    TextureImage t = SliceTexture(o, values);
    ASSERT_EQ(t.size, 2);
    ASSERT_EQ(t.rows(), 2);
    EXPECT_EQ(Texel(t, 0), (std::array<int, 4>{177, 17, 242, 200}));
    EXPECT_EQ(Texel(t, 1), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(Texel(t, 2), (std::array<int, 4>{242, 17, 17, 200}));
    EXPECT_EQ(Texel(t, 3), Texel(t, 2));
    // Halfway: hue 100.
    const auto mid = Rgb(HlsColour(100, 130, 230));
    EXPECT_EQ(Texel(SliceTexture(o, std::vector<double>{0.3, 0.3, 0.3, 0.3}), 0),
              (std::array<int, 4>{mid[0], mid[1], mid[2], 200}));
    o.grayscale = true;
    o.sliceMinimum = 0, o.sliceMaximum = 1;
    t = SliceTexture(o, std::vector<double>{0.5, 1.0, 0.0, 2.0});
    EXPECT_EQ(Texel(t, 0), (std::array<int, 4>{127, 127, 127, 200}));
    EXPECT_EQ(Texel(t, 1), (std::array<int, 4>{255, 255, 255, 200}));
    EXPECT_EQ(Texel(t, 2)[3], 0);
    EXPECT_EQ(Texel(t, 3), Texel(t, 1));
    // A range of zero width colours everything as its bottom, without a division by zero.
    o.grayscale = false;
    o.sliceMinimum = o.sliceMaximum = 0.2;
    t = SliceTexture(o, std::vector<double>{0.1, 0.2, 0.3, 0.4});
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(Texel(t, i), (std::array<int, 4>{177, 17, 242, 200}));
    // Rows and columns that differ make a texture of that shape; a mismatched count makes none.
    o.columns = 4, o.rows = 1;
    t = SliceTexture(o, std::vector<double>{1, 2, 3, 4});
    EXPECT_EQ(t.size, 4);
    EXPECT_EQ(t.rows(), 1);
    EXPECT_EQ(SliceTexture(Options(3), std::vector<double>{1, 2}).rgba.size(), 0u);
}

// The segments and labels of a contour list: pairs of vertices, and the raster positions of texts.
struct ContourDrawing {
    std::vector<std::pair<Vec3, Vec3>> segments;
    std::vector<std::pair<Vec3, std::string>> labels;
};

ContourDrawing Read(const DrawList& l) {
    ContourDrawing d;
    std::vector<Vec3> pending;
    Vec3 raster;
    for (const DrawCommand& c : l.commands) {
        if (c.op == DrawOp::Vertex) pending.push_back({c.v[0], c.v[1], c.v[2]});
        if (c.op == DrawOp::End) {
            EXPECT_EQ(pending.size() % 2, 0u);
            for (std::size_t i = 0; i + 1 < pending.size(); i += 2)
                d.segments.push_back({pending[i], pending[i + 1]});
            pending.clear();
        }
        if (c.op == DrawOp::RasterPos) raster = {c.v[0], c.v[1], c.v[2]};
        if (c.op == DrawOp::Text) d.labels.push_back({raster, l.texts[c.i]});
    }
    EXPECT_TRUE(pending.empty());
    return d;
}

TEST(Contours, EndsLieWhereTheInterpolatedFieldHasTheLevel) {
    // A field that is bilinear in the cell coordinates: linear interpolation along each side is exact.
    const int n = 16;
    FieldDisplayOptions o = Options(n);
    o.contourMinimum = 0.05, o.contourMaximum = 0.3, o.contourStep = 0.05;
    auto field = [](const Vec3& p) { return 0.1 + 0.8 * (p.x + 0.1) + 0.3 * (p.y + 0.1) + 2 * p.x * p.y; };
    std::vector<double> values;
    const Vec3 du = (o.cornerA - o.origin) / n, dv = (o.cornerB - o.origin) / n;
    for (int r = 0; r < n; ++r)
        for (int k = 0; k < n; ++k) values.push_back(field(o.origin + du * k + dv * r));
    const ContourDrawing d = Read(BuildContourList(o, values));
    ASSERT_GT(d.segments.size(), 20u);
    const std::vector<double> levels{0.05, 0.1, 0.15, 0.2, 0.25};
    for (const auto& [p, q] : d.segments) {
        for (const Vec3& end : {p, q}) {
            const Vec3 s = end / 100.0; // display to script units
            // On a cell side the field is linear in the side's coordinate, so the end has a level's value.
            double nearest = 1e9;
            for (double L : levels) nearest = std::min(nearest, std::fabs(field(s) - L));
            EXPECT_LT(nearest, 1e-12) << s.x << " " << s.y;
            EXPECT_NEAR(s.z, 0, 1e-15);
        }
    }
    // Level 0.3 is not below the maximum; the levels below 0.1 exist only where the field is that low.
    for (const auto& [p, q] : d.segments) EXPECT_GT(std::fabs(field(p / 100.0) - 0.3), 1e-9);
    EXPECT_TRUE(d.labels.empty());
}

TEST(Contours, LabelsOnEveryTextJumpthCellThatHasACrossing) {
    // Values that grow along the columns only: level 1.5 crosses in every cell between columns 1 and 2.
    const int n = 8;
    FieldDisplayOptions o = Options(n);
    o.contourMinimum = 1.5, o.contourMaximum = 1.6, o.contourStep = 1;
    o.contourText = true, o.textJump = 3, o.textMultiplier = 1000;
    std::vector<double> values;
    for (int r = 0; r < n; ++r)
        for (int k = 0; k < n; ++k) values.push_back(k);
    const ContourDrawing d = Read(BuildContourList(o, values));
    EXPECT_EQ(d.segments.size(), static_cast<std::size_t>(n - 1));
    // Cells are counted row by row, 7 per row; the crossing cell of row r is cell 7 r + 1. Labels on the
    // cells counted 0, 3, 6, ...: rows 2 (cell 15) and 5 (cell 36), at the crossing on the far side of
    // the cell, the last point it emits.
    ASSERT_EQ(d.labels.size(), 2u);
    for (const auto& [at, text] : d.labels) EXPECT_EQ(text, "1500.00");
    const Vec3 du = (o.cornerA - o.origin) / n, dv = (o.cornerB - o.origin) / n;
    EXPECT_LT(Length(d.labels[0].first / 100.0 - (o.origin + du * 1.5 + dv * 3)), 1e-12);
    EXPECT_LT(Length(d.labels[1].first / 100.0 - (o.origin + du * 1.5 + dv * 6)), 1e-12);
    // A level exactly at a sample value adds the sample itself: a cell with one such corner has an
    // odd point, which draws nothing.
    o.contourText = false;
    o.contourMinimum = 2, o.contourMaximum = 2.5;
    const ContourDrawing exact = Read(BuildContourList(o, values));
    EXPECT_FALSE(exact.segments.empty());
    // A step of zero draws its first level once instead of looping.
    o.contourStep = 0;
    EXPECT_EQ(Read(BuildContourList(o, values)).segments.size(), exact.segments.size());
}

// The arrows of a list: the shafts (the line batch's vertex pairs) and the number of cone triangles.
struct Arrow {
    Vec3 from, to;
};
struct Arrows {
    std::vector<Arrow> shafts;
    std::size_t coneTriangles = 0;
    double coneReach = 0; // the farthest cone vertex from its shaft's head, over all arrows
};
Arrows ArrowsOf(const DrawList& l) {
    Arrows out;
    int primitive = -1;
    std::vector<Vec3> lines, cones;
    for (const DrawCommand& c : l.commands) {
        if (c.op == DrawOp::Begin) primitive = c.i;
        if (c.op == DrawOp::End) primitive = -1;
        if (c.op != DrawOp::Vertex) continue;
        (primitive == int(Primitive::Lines) ? lines : cones).push_back({c.v[0], c.v[1], c.v[2]});
    }
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) out.shafts.push_back({lines[i], lines[i + 1]});
    out.coneTriangles = cones.size() / 3;
    for (const Vec3& p : cones) {
        double nearest = 1e300;
        for (const Arrow& a : out.shafts) nearest = std::min(nearest, Length(p - a.to));
        out.coneReach = std::max(out.coneReach, nearest);
    }
    return out;
}

TEST(FieldVectors, SliceArrowsHaveOneLengthAndSkipZeroAndNotANumber) {
    FieldDisplayOptions o = Options(2);
    o.arrowSize = 0.01;
    const std::vector<Vec3> vectors{{0, 0, 3}, {0, 0, 0}, {NAN, 0, 0}, {1, -1, 0}};
    const Arrows arrows = ArrowsOf(BuildSliceVectorList(o, vectors));
    const std::vector<Arrow>& a = arrows.shafts;
    ASSERT_EQ(a.size(), 2u);
    EXPECT_LT(Length(a[0].from - Vec3(-10, -10, 0)), 1e-12);
    EXPECT_LT(Length(a[0].to - a[0].from - Vec3(0, 0, 0.5)), 1e-12);
    EXPECT_LT(Length(a[1].from - Vec3(0, 0, 0)), 1e-12); // row 1, column 1
    EXPECT_NEAR(Length(a[1].to - a[1].from), 0.5, 1e-12);
    // Size 1: cones of 3 slices (two triangles each) whose tip lies 0.1 beyond the head.
    EXPECT_EQ(arrows.coneTriangles, 2u * 3u * 2u);
    EXPECT_NEAR(arrows.coneReach, 0.1, 1e-12);
}

TEST(FieldVectors, ElementArrowsOnlyStrictlyInsideTheClipBoxColouredByMagnitude) {
    testutil::FieldMesh m(300);
    FieldDisplayOptions o;
    o.arrowSize = 0.002;
    o.clipX1 = 0.02, o.clipX2 = -0.01, o.clipY1 = 0.03, o.clipY2 = 0, o.clipZ1 = 0.01, o.clipZ2 = -0.02;
    o.sliceMinimum = 0, o.sliceMaximum = 1;
    auto B = [](const Tetrahedron&, Vec3& b) {
        b = {0.5, 0, 0};
        return true;
    };
    const DrawList l = BuildElementVectorList(o, m.mesh, B);
    const std::vector<Arrow> arrows = ArrowsOf(l).shafts;
    int inside = 0;
    m.mesh.elements.forEach([&](ElementId e) {
        const Vec3 c = m.centroid(e);
        inside += c.x > o.clipX2 && c.x < o.clipX1 && c.y > o.clipY2 && c.y < o.clipY1 && c.z > o.clipZ2 &&
                  c.z < o.clipZ1;
    });
    ASSERT_GT(inside, 3);
    EXPECT_EQ(static_cast<int>(arrows.size()), inside);
    for (const Arrow& a : arrows) {
        const Vec3 c = a.from / 100.0;
        EXPECT_TRUE(c.x > o.clipX2 && c.x < o.clipX1 && c.y > o.clipY2 && c.y < o.clipY1 && c.z > o.clipZ2 &&
                    c.z < o.clipZ1);
        EXPECT_LT(Length(a.to - a.from - Vec3(0.2, 0, 0)), 1e-12);
    }
    // |B| halfway up the scale: hue 100 at luminance 150, alpha 1.
    const auto want = Rgb(HlsColour(100, 150, 230));
    const DrawCommand* colour = nullptr;
    for (const DrawCommand& c : l.commands)
        if (c.op == DrawOp::Colour) colour = &c;
    ASSERT_NE(colour, nullptr);
    for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(colour->v[k], want[k] / 255.0);
    EXPECT_EQ(colour->v[3], 1.0);
    // Elements without B, or with B zero, draw nothing.
    EXPECT_TRUE(ArrowsOf(BuildElementVectorList(o, m.mesh, [](const Tetrahedron&, Vec3& b) {
                    b = {};
                    return true;
                })).shafts.empty());
    EXPECT_TRUE(ArrowsOf(BuildElementVectorList(o, m.mesh, [](const Tetrahedron&, Vec3&) {
                    return false;
                })).shafts.empty());
}

} // namespace
} // namespace fw
