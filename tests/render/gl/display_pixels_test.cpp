// The structure, mesh, field and script lists on rendered pixels (offscreen, Mesa's software renderer):
// a red cube where the camera sees it, a flat element in red, the slice of a charge cube in the colours
// of the slice scale, contours where the field has their level, element arrows inside the clip box, and
// the script graphics built-ins.
#include <gtest/gtest.h>

#include <map>

#include "support/cuboid_field.h"
#include "charge/charge_polygons.h"
#include "fem/field_test_mesh.h"
#include "host/recording_host.h"
#include "mesh/mesh.h"
#include "render/arrow.h"
#include "render/camera.h"
#include "render/colour_bar.h"
#include "session/display_rebuild.h"
#include "render/field_display.h"
#include "render/gl/pixels.h"
#include "render/scene.h"
#include "render/structure_display.h"
#include "script/script_fixture.h"
#include "session/session.h"

namespace fw {
namespace {

using namespace pixels;

constexpr int kW = 320, kH = 240;

// A cube of half-side h (script units) about c, made of twelve tetrahedra from its centre to the two
// triangles of each side; the sides are structure faces (BoundaryID 7) and the elements are painted
// with material `region`.
void AddCubeElements(FemMesh& mesh, const Vec3& c, double h, int region) {
    const std::array<Vec3, 8> corners = BoxCorners(c, {h, h, h});
    VertexId v[8];
    for (int i = 0; i < 8; ++i) v[i] = AddVertex(mesh, corners[static_cast<std::size_t>(i)] * MeshScale);
    const VertexId centre = AddVertex(mesh, c * MeshScale);
    std::map<std::pair<VertexId, VertexId>, FaceId> inner; // faces (centre, a, b) by their edge
    auto innerFace = [&](VertexId a, VertexId b) {
        const auto key = std::minmax(a, b);
        auto it = inner.find(key);
        if (it != inner.end()) return it->second;
        return inner[key] = AddFace(mesh, 0, centre, a, b);
    };
    // The sides as corner indices V1..V8 - 1, in the order of the quad structures.
    const int sides[6][4] = {{0, 1, 3, 2}, {1, 5, 7, 3}, {5, 4, 6, 7},
                             {4, 0, 2, 6}, {4, 5, 1, 0}, {2, 3, 7, 6}};
    for (const auto& s : sides) {
        for (const auto& t : {std::array<int, 3>{s[0], s[1], s[2]}, std::array<int, 3>{s[0], s[2], s[3]}}) {
            const VertexId a = v[t[0]], b = v[t[1]], d = v[t[2]];
            const FaceId outer = AddFace(mesh, 7, a, b, d);
            const ElementId e = AddElement(mesh, {a, b, d, centre},
                                           {outer, innerFace(a, b), innerFace(b, d), innerFace(d, a)});
            testutil::FieldMesh::Paint(mesh, e, region);
        }
    }
}

struct Scene : ::testing::Test {
    RecordingHost host;
    Session session{host};
    GlView& view = *session.view;
    FemMesh& mesh = *session.mesh;

    // An air box beyond the picture (the frame draws its corners as points).
    Scene() { mesh.meshSize = view.airBoxSize = {0.5, 0.5, 0.5}; }

    void material(std::optional<std::array<float, 4>> colour) {
        Material m;
        m.colour = colour;
        session.solver->materials.materials.push_back(m);
    }
};

bool Red(Rgb c) {
    return c.r > 90 && c.g < 40 && c.b < 40;
}

TEST_F(Scene, ARedCubeAppearsRedWhereTheCameraSeesItAndAFlatElementIsRed) {
    material(std::nullopt);         // 0: air, no colour
    material({{1.0f, 0, 0, 1.0f}}); // 1: red
    AddCubeElements(mesh, {0, 0, 0}, 0.02, 1);
    // A flat element outside the cube: its fourth vertex lies 0.05 mesh units off the plane of the others.
    const Vec3 p0{0.03, -0.01, 0.0}, p1{0.06, -0.01, 0.0}, p2{0.045, 0.02, 0.0};
    VertexId f[4] = {AddVertex(mesh, p0 * MeshScale), AddVertex(mesh, p1 * MeshScale),
                     AddVertex(mesh, p2 * MeshScale),
                     AddVertex(mesh, Vec3(0.045, 0.0, 0.0) * MeshScale + Vec3(0, 0, 0.05))};
    const FaceId ff[4] = {AddFace(mesh, 0, f[1], f[2], f[3]), AddFace(mesh, 0, f[0], f[2], f[3]),
                          AddFace(mesh, 0, f[0], f[1], f[3]), AddFace(mesh, 0, f[0], f[1], f[2])};
    AddElement(mesh, {f[0], f[1], f[2], f[3]}, {ff[0], ff[1], ff[2], ff[3]});
    RebuildStructureLists(session);
    Bare(view.settings);
    const RgbaImage im = Render(view, kW, kH);
    Save(im, "red_cube.ppm");
    const Projector cam(view.settings, kW, kH);
    int x, y;
    // The cube covers its centre and the points of its sides that face the camera.
    for (const Vec3& p : {Vec3(0, 0, 0), Vec3(0, 1.9, 0), Vec3(-1.2, 0.6, 1.2), Vec3(1.5, -1.5, 1.5)}) {
        ASSERT_TRUE(cam.pixel(p, x, y));
        EXPECT_TRUE(Red(At(im, x, y))) << p.x << " " << p.y << " " << p.z << ": " << At(im, x, y).r << ","
                                       << At(im, x, y).g << "," << At(im, x, y).b;
    }
    // Outside it the background is white; the flat element (air, uncoloured) is drawn red.
    ASSERT_TRUE(cam.pixel({0, 4, 0}, x, y));
    EXPECT_TRUE(White(At(im, x, y)));
    ASSERT_TRUE(cam.pixel({4.5, 0.1, 0}, x, y));
    EXPECT_TRUE(Red(At(im, x, y)));
    // Without the structure display neither shows; with the material uncoloured the cube is gone.
    view.settings.showStructures = false;
    const RgbaImage off = Render(view, kW, kH);
    ASSERT_TRUE(cam.pixel({0, 0, 0}, x, y));
    EXPECT_TRUE(White(At(off, x, y)));
    view.settings.showStructures = true;
    session.solver->materials.materials[1].colour.reset();
    RebuildStructureLists(session);
    const RgbaImage plain = Render(view, kW, kH);
    EXPECT_TRUE(White(At(plain, x, y)));
    ASSERT_TRUE(cam.pixel({4.5, 0.1, 0}, x, y));
    EXPECT_TRUE(Red(At(plain, x, y)));
}

TEST_F(Scene, MeshOverlayShowsStructureFaceOutlinesInGrey) {
    material({{1.0f, 0, 0, 1.0f}});
    AddCubeElements(mesh, {0, 0, 0}, 0.02, 0);
    session.solver->materials.materials[0].colour.reset();
    AddEdge(mesh, mesh.faces[0].v[0], mesh.faces[0].v[1]);
    RebuildStructureLists(session);
    Bare(view.settings);
    view.settings.showMesh = true;
    const RgbaImage im = Render(view, kW, kH);
    Save(im, "mesh_overlay.ppm");
    // The cube's corner nearest the camera, where three outlines meet, is grey; its middle is empty.
    const Projector cam(view.settings, kW, kH);
    int x, y, grey = 0;
    ASSERT_TRUE(cam.pixel({-2, 2, 2}, x, y));
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const Rgb c = At(im, x + dx, y + dy);
            grey += c.r < 220 && std::abs(c.r - c.g) < 12 && std::abs(c.g - c.b) < 12;
        }
    EXPECT_GT(grey, 2);
    view.settings.showMesh = false;
    const RgbaImage none = Render(view, kW, kH);
    EXPECT_TRUE(White(At(none, x, y)));
}

// The slice of a charge cube magnetised along x, seen face on.
struct ChargeSlice : Scene {
    const Vec3 half{0.005, 0.005, 0.005}, M{1.2, 0, 0};
    void SetUp() override {
        AppendChargeHexahedron(mesh.chargeSheets, M, BoxCorners({}, half), 1);
        RenderSettings& s = view.settings;
        Bare(s);
        s.sliceOrigin = {-0.03, -0.03, 0}, s.sliceCornerA = {0.03, -0.03, 0},
        s.sliceCornerB = {-0.03, 0.03, 0};
        s.sliceColumns = s.sliceRows = 64;
        s.sliceMinimum = 0, s.sliceMaximum = 0.3;
        s.position = {0, 0, -14}, s.latitude = 0, s.longitude = 0;
        s.showVectors = false;
    }
    Vec3 sample(int r, int k) const {
        const RenderSettings& s = view.settings;
        return s.sliceOrigin + (s.sliceCornerA - s.sliceOrigin) * (k / 64.0) +
               (s.sliceCornerB - s.sliceOrigin) * (r / 64.0);
    }
};

TEST_F(ChargeSlice, SliceTexelsHaveTheHueOfTheColourScale) {
    view.settings.showContours = false;
    RebuildFieldLists(session, false, false);
    const RgbaImage im = Render(view, kW, kH);
    Save(im, "charge_slice.ppm");
    const Projector cam(view.settings, kW, kH);
    // Samples (row, column) in front of, beside and behind the magnet, near and far.
    struct Row {
        int r, k;
    };
    for (const Row& row : {Row{32, 42}, Row{32, 50}, Row{32, 60}, Row{40, 40}, Row{44, 32}, Row{20, 10},
                           Row{5, 5}, Row{32, 20}}) {
        const double B = Length(bench::CuboidChargeField(half, M, sample(row.r, row.k)));
        const std::uint32_t c = HlsColour(static_cast<int>(200 - std::min(B / 0.3 * 200, 200.0)), 130, 230);
        const double a = 200.0 / 255;
        const Rgb want{int(std::lround((c & 0xff) * a + 255 * (1 - a))),
                       int(std::lround((c >> 8 & 0xff) * a + 255 * (1 - a))),
                       int(std::lround((c >> 16 & 0xff) * a + 255 * (1 - a)))};
        // The texel shows its sample in its middle, half a step from the sample position.
        const Vec3 middle = (sample(row.r, row.k) + sample(row.r + 1, row.k + 1)) * 50.0;
        int x, y;
        ASSERT_TRUE(cam.pixel(middle, x, y));
        const Rgb got = At(im, x, y);
        EXPECT_NEAR(got.r, want.r, 10) << row.r << "," << row.k << " |B| " << B;
        EXPECT_NEAR(got.g, want.g, 10) << row.r << "," << row.k << " |B| " << B;
        EXPECT_NEAR(got.b, want.b, 10) << row.r << "," << row.k << " |B| " << B;
    }
    // The slice keeps its samples; lowering the maximum without sampling again turns the strong field
    // red (the colour of the top of the scale).
    ASSERT_EQ(view.settings.sliceValues.size(), 64u * 64u);
    view.settings.sliceMaximum = 0.01;
    RebuildFieldLists(session, false, true);
    const RgbaImage low = Render(view, kW, kH);
    int x, y;
    ASSERT_TRUE(cam.pixel((sample(32, 42) + sample(33, 43)) * 50.0, x, y));
    const std::uint32_t red = HlsColour(0, 130, 230);
    EXPECT_NEAR(At(low, x, y).r, std::lround((red & 0xff) * 200.0 / 255 + 55), 3);
    EXPECT_NEAR(At(low, x, y).g, std::lround((red >> 8 & 0xff) * 200.0 / 255 + 55), 3);
}

// The colour bar at the right edge shows the slice's scale: the maximum's colour at its top, the
// minimum's at its bottom, opaque; it goes when the magnitude slice is hidden or was never sampled.
TEST_F(ChargeSlice, TheColourBarShowsTheSliceScaleBesideTheView) {
    RenderSettings& s = view.settings;
    s.showContours = false;
    const ColourBarBox bar = ColourBarPlace(kW, kH);
    const int x = bar.left + bar.width / 2;
    auto row = [&](double fraction) { // image row (top down) at a fraction of the bar's height
        return kH - 1 - static_cast<int>(bar.bottom + fraction * bar.height);
    };
    auto scale = [&](double f) {
        const std::uint32_t c = HlsColour(static_cast<int>(200 - std::min(f * 200, 200.0)), 130, 230);
        return Rgb{int(c & 0xff), int(c >> 8 & 0xff), int(c >> 16 & 0xff)};
    };
    auto near = [](Rgb a, Rgb b) {
        return std::abs(a.r - b.r) <= 8 && std::abs(a.g - b.g) <= 8 && std::abs(a.b - b.b) <= 8;
    };
    EXPECT_TRUE(White(At(Render(view, kW, kH), x, row(0.5)))); // nothing sampled yet: no bar
    RebuildFieldLists(session, false, false);
    RgbaImage im = Render(view, kW, kH);
    Save(im, "colour_bar.ppm");
    for (double f : {0.03, 0.25, 0.5, 0.75, 0.97})
        EXPECT_TRUE(near(At(im, x, row(f)), scale(f))) << f << ": " << At(im, x, row(f)).r << ","
                                                        << At(im, x, row(f)).g << "," << At(im, x, row(f)).b;
    // The frame round the bar is black.
    const Rgb frame = At(im, bar.left - 1, row(0.5));
    EXPECT_LT(frame.r + frame.g + frame.b, 150);
    // The scale follows the settings: grey in grayscale, dark at the bottom and light at the top.
    s.grayscale = true;
    RebuildFieldLists(session, false, true);
    im = Render(view, kW, kH);
    EXPECT_NEAR(At(im, x, row(0.97)).r, 0.97 * 255, 8);
    EXPECT_NEAR(At(im, x, row(0.03)).g, 0.03 * 255, 8);
    s.showMagnitude = false;
    EXPECT_TRUE(White(At(Render(view, kW, kH), x, row(0.5))));
    EXPECT_EQ(ColourBarTitle(s), "|B| (T)");
    s.useField = false;
    EXPECT_EQ(ColourBarTitle(s), "|grad |B|| (T/m)");
    EXPECT_EQ(ColourBarValue(0.125), "0.125");
    EXPECT_EQ(ColourBarValue(0.0000005), "5e-07");
}

// The fit view frames every structure: seen from the home angles, an axis view and a steep angle, in a
// wide and a tall window, all corners of the structures land inside the picture with a margin, and the
// structures fill most of its width or height; the rendered magnets stay off the picture's border.
TEST(FitView, FramesEveryStructureWhateverTheAngleAndTheWindow) {
    RecordingHost host;
    Session session{host};
    GlView& view = *session.view;
    FemMesh& mesh = *session.mesh;
    // Two charge cubes of 10 mm, far apart and off the origin.
    const Vec3 half{0.005, 0.005, 0.005};
    AppendChargeHexahedron(mesh.chargeSheets, {0, 0, 1.2}, BoxCorners({0.05, 0.02, 0}, half), 1);
    AppendChargeHexahedron(mesh.chargeSheets, {0, 0, 1.2}, BoxCorners({0.09, 0.02, 0.03}, half), 2);
    Vec3 lo, hi;
    ASSERT_TRUE(StructureExtent(mesh, lo, hi));
    EXPECT_NEAR(lo.x, 0.045, 1e-12);
    EXPECT_NEAR(hi.z, 0.035, 1e-12);
    struct Case {
        double latitude, longitude;
        int w, h;
    };
    for (const Case& c : {Case{30, -45, 320, 240}, Case{0, 90, 320, 240}, Case{-70, 20, 160, 300},
                          Case{10, 180, 400, 120}}) {
        RenderSettings& s = view.settings;
        s = RenderSettings();
        Bare(s);
        s.showMesh = true; // the sheets' outlines (list 5)
        s.latitude = c.latitude, s.longitude = c.longitude;
        ASSERT_TRUE(CameraFitView(s, lo, hi, c.w, c.h));
        EXPECT_EQ(s.latitude, c.latitude);
        const Projector cam(s, c.w, c.h);
        double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
        for (int i = 0; i < 8; ++i) {
            const Vec3 corner{i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z};
            double px, py;
            ASSERT_TRUE(cam.project(corner * 100.0, px, py));
            minX = std::min(minX, px), maxX = std::max(maxX, px);
            minY = std::min(minY, py), maxY = std::max(maxY, py);
        }
        const std::string where = std::to_string(c.latitude) + "/" + std::to_string(c.longitude);
        EXPECT_GT(minX, 0.05 * c.w) << where;
        EXPECT_LT(maxX, 0.95 * c.w) << where;
        EXPECT_GT(minY, 0.05 * c.h) << where;
        EXPECT_LT(maxY, 0.95 * c.h) << where;
        EXPECT_TRUE(maxX - minX > 0.6 * c.w || maxY - minY > 0.6 * c.h) << where;
        // Rendered: the magnets' outlines show, and none of their pixels touches the border.
        RebuildStructureLists(session);
        const RgbaImage im = Render(view, c.w, c.h);
        int inside = 0, border = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const bool coloured = !White(At(im, x, y));
                inside += coloured;
                border += coloured && (x == 0 || y == 0 || x == c.w - 1 || y == c.h - 1);
            }
        EXPECT_GT(inside, 100) << where;
        EXPECT_EQ(border, 0) << where;
    }
    // Nothing to frame: the camera stays.
    RenderSettings s;
    EXPECT_FALSE(CameraFitView(s, {1, 0, 0}, {0, 0, 0}, 100, 100));
    EXPECT_EQ(s.position.z, -30);
}

TEST_F(ChargeSlice, ContoursCrossWhereTheFieldHasTheLevel) {
    RenderSettings& s = view.settings;
    s.showMagnitude = false;
    const double level = 0.05;
    s.contourMinimum = level, s.contourMaximum = level + 0.001, s.contourStep = 1;
    RebuildFieldLists(session, false, false);
    const RgbaImage im = Render(view, kW, kH);
    Save(im, "contours.ppm");
    const Projector cam(view.settings, kW, kH);
    for (double yLine : {0.0, 0.0051, -0.0083}) {
        // The analytic crossings along this line of the slice, found by a fine scan.
        std::vector<double> crossings;
        double xPrev = -0.0295, fPrev = Length(bench::CuboidChargeField(half, M, {xPrev, yLine, 0})) - level;
        for (double x = xPrev + 0.00002; x < 0.0295; x += 0.00002) {
            const double f = Length(bench::CuboidChargeField(half, M, {x, yLine, 0})) - level;
            if ((f < 0) != (fPrev < 0)) crossings.push_back(x - 0.00001);
            xPrev = x, fPrev = f;
        }
        ASSERT_FALSE(crossings.empty()) << yLine;
        int x0, y0, x1, y1;
        ASSERT_TRUE(cam.pixel({-2.9, yLine * 100, 0}, x0, y0));
        ASSERT_TRUE(cam.pixel({2.9, yLine * 100, 0}, x1, y1));
        std::vector<int> columns;
        for (double c : crossings) {
            int px, py;
            ASSERT_TRUE(cam.pixel({c * 100, yLine * 100, 0}, px, py));
            columns.push_back(px);
        }
        auto dark = [&](int x) {
            for (int dy = -1; dy <= 1; ++dy)
                if (At(im, x, y0 + dy).r < 225) return true;
            return false;
        };
        for (int px : columns) {
            bool found = false;
            for (int dx = -2; dx <= 2; ++dx) found = found || dark(px + dx);
            EXPECT_TRUE(found) << "no contour near column " << px << " on y = " << yLine;
        }
        // Everything dark on the line lies near a crossing.
        for (int x = x0; x <= x1; ++x) {
            if (!dark(x)) continue;
            int nearest = 1000;
            for (int px : columns) nearest = std::min(nearest, std::abs(px - x));
            EXPECT_LE(nearest, 3) << "a contour at column " << x << " on y = " << yLine;
        }
    }
}

TEST_F(Scene, ElementArrowsStayInsideTheClipBox) {
    testutil::FieldMesh::Fill(mesh, 2000);
    RenderSettings& s = view.settings;
    Bare(s);
    s.position = {0, 0, -25}, s.latitude = 0, s.longitude = 0;
    s.clipX1 = 0.02, s.clipX2 = -0.015, s.clipY1 = 0.01, s.clipY2 = -0.03, s.clipZ1 = 0.04, s.clipZ2 = -0.04;
    s.arrowSize = 0.003;
    FieldDisplayOptions o = FieldOptionsOf(s);
    StoreList(view, kVectorList, BuildElementVectorList(o, mesh, [](const Tetrahedron&, Vec3& B) {
                  B = {0.1, 0.2, 0};
                  return true;
              }));
    const RgbaImage im = Render(view, kW, kH);
    Save(im, "element_arrows.ppm");
    // The clip box seen face on, grown by the arrow length and a pixel, bounds everything drawn (the
    // air-box corners aside).
    const Projector cam(s, kW, kH);
    double xa, ya, xb, yb, xc, yc, xd, yd;
    ASSERT_TRUE(cam.project({s.clipX2 * 100, s.clipY2 * 100, s.clipZ1 * 100}, xa, ya)); // nearest face
    ASSERT_TRUE(cam.project({s.clipX1 * 100 + 0.3, s.clipY1 * 100 + 0.3, s.clipZ1 * 100}, xb, yb));
    ASSERT_TRUE(cam.project({-5, -5, -5}, xc, yc));
    ASSERT_TRUE(cam.project({5, 5, 5}, xd, yd));
    int drawn = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            if (White(At(im, x, y))) continue;
            const bool corner = (std::abs(x - xc) < 3 || std::abs(x - xd) < 3) &&
                                (std::abs(y - yc) < 3 || std::abs(y - yd) < 3);
            if (corner) continue;
            ++drawn;
            EXPECT_TRUE(x >= xa - 1 && x <= xb + 1 && y <= ya + 1 && y >= yb - 1) << x << "," << y;
        }
    EXPECT_GT(drawn, 30);
}

TEST(ScriptGraphics, TheBuiltinsDrawWhatTheySay) {
    testing::ScriptFixture f;
    GlView& view = *f.session.view;
    Bare(view.settings);
    view.settings.position = {0, 0, -20}, view.settings.latitude = 0, view.settings.longitude = 0;
    // A filled red triangle, the outline of a blue one, black lines without a colour.
    ASSERT_TRUE(
        f.run("GraphicsStart();"
              "GraphicsGLBegin(2, [1,0,0]); GraphicsGLVertex([-0.04,0,0]); GraphicsGLVertex([-0.01,0,0]);"
              "GraphicsGLVertex([-0.025,0.03,0]); GraphicsGLEnd();"
              "GraphicsGLBegin(3, [0,0,1]); GraphicsGLVertex([0.01,0,0]); GraphicsGLVertex([0.04,0,0]);"
              "GraphicsGLVertex([0.025,0.03,0]); GraphicsGLEnd();"
              "GraphicsGLBegin(1); x = Array(2); y = Array(2); z = Array(2);"
              "x[0] = -0.04; x[1] = 0.04; y[0] = -0.02; y[1] = -0.02;"
              "GraphicsGLVertexArray(x, y, z); GraphicsGLEnd();"
              "GraphicsEnd();"));
    ASSERT_TRUE(f.texts().empty()) << f.texts()[0];
    const RgbaImage im = Render(view, kW, kH);
    Save(im, "script_graphics.ppm");
    const Projector cam(view.settings, kW, kH);
    int x, y;
    ASSERT_TRUE(cam.pixel({-2.5, 1, 0}, x, y)); // inside the filled triangle
    EXPECT_TRUE(Red(At(im, x, y)));
    ASSERT_TRUE(cam.pixel({2.5, 1, 0}, x, y)); // inside the outline: empty
    EXPECT_TRUE(White(At(im, x, y)));
    // The outline's base is blue, the line is dark.
    auto near = [&](const Vec3& p, auto test) {
        int px, py;
        EXPECT_TRUE(cam.pixel(p, px, py));
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (test(At(im, px + dx, py + dy))) return true;
        return false;
    };
    EXPECT_TRUE(near({2.5, 0, 0}, [](Rgb c) { return c.b > c.r + 60 && c.b > c.g + 60; }));
    EXPECT_TRUE(near({0, -2, 0}, [](Rgb c) { return c.r < 150 && c.g < 150 && c.b < 150; }));
    EXPECT_FALSE(near({0, -2, 0}, [](Rgb c) { return c.r > c.g + 30 || c.b > c.g + 30; }));
}

} // namespace
} // namespace fw

namespace fw {
namespace {

TEST(Arrows, TheBatchedConeIsTheOneGluDraws) {
    // One large arrow recorded both ways: a line and a GLU cone under the turns, and the batch.
    const Vec3 F{-2, -1, 0.5}, T{1.5, 1.2, -1};
    const double s = 12;
    DrawList glu, batch;
    DrawColour(glu, 0.2, 0.4, 1, 1);
    DrawColour(batch, 0.2, 0.4, 1, 1);
    const Vec3 d = T - F;
    DrawBegin(glu, Primitive::Lines);
    DrawVertex(glu, F.x, F.y, F.z);
    DrawVertex(glu, T.x, T.y, T.z);
    DrawEnd(glu);
    DrawPushMatrix(glu);
    DrawTranslate(glu, T.x, T.y, T.z);
    DrawRotate(glu, std::atan2(d.x, d.z) * 57.29577951308232, 0, 1, 0);
    DrawRotate(glu, std::asin(-d.y / Length(d)) * 57.29577951308232, 1, 0, 0);
    DrawCone(glu, 0.025 * s, 0, 0.1 * s, static_cast<int>(3 * s), 1);
    DrawPopMatrix(glu);
    DrawArrow(batch, F, T, s);
    GlView a, b;
    for (GlView* v : {&a, &b}) {
        Bare(v->settings);
        v->settings.position = {0, 0, -12};
    }
    StoreList(a, kScriptList, glu);
    StoreList(b, kScriptList, batch);
    const RgbaImage ia = Render(a, kW, kH), ib = Render(b, kW, kH);
    int drawn = 0, different = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const Rgb p = At(ia, x, y), q = At(ib, x, y);
            drawn += !White(p);
            different += std::abs(p.r - q.r) > 8 || std::abs(p.g - q.g) > 8 || std::abs(p.b - q.b) > 8;
        }
    EXPECT_GT(drawn, 500);
    EXPECT_LT(different, drawn / 50) << different << " of " << drawn;
}

} // namespace
} // namespace fw

namespace fw {
namespace {

TEST(StructureScripts, ChargeQuadsShowAtOncePlainQuadsOnceMeshedAndPeriodicArrowsAreBlack) {
    testing::ScriptFixture f;
    GlView& view = *f.session.view;
    ASSERT_TRUE(f.run(R"(
AddMaterial("Air", 1, [0,0,0], [0,0,0]);
AddMaterial("Red", 1.05, [0,0,0], [0,0,1.2], [1,0,0]);
AddMaterial("Green", 1, [0,0,0], [0,0,1], [0,1,0]);
SetGlobal("MESH_SIZE", [0.05,0.05,0.05]);
SetGlobal("MESH_VOLUME_BOUND", 0.000001);
SetGlobal("MESH_ANGLE_RATIO", 2);
CreateQuad(1, [-0.01,-0.01,-0.01], [0.01,-0.01,-0.01], [-0.01,0.01,-0.01], [0.01,0.01,-0.01],
              [-0.01,-0.01,0.01], [0.01,-0.01,0.01], [-0.01,0.01,0.01], [0.01,0.01,0.01], 1);
CreateChargeQuad(2, [0.02,-0.005,-0.005], [0.03,-0.005,-0.005], [0.02,0.005,-0.005], [0.03,0.005,-0.005],
              [0.02,-0.005,0.005], [0.03,-0.005,0.005], [0.02,0.005,0.005], [0.03,0.005,0.005], 1);
RefreshStructures();
)"));
    ASSERT_TRUE(f.texts().empty()) << f.texts()[0];
    Bare(view.settings);
    const Projector cam(view.settings, kW, kH);
    auto colourAt = [&](const RgbaImage& im, const Vec3& p) {
        int x, y;
        EXPECT_TRUE(cam.pixel(p, x, y));
        return At(im, x, y);
    };
    auto green = [](Rgb c) { return c.g > 90 && c.r < 40 && c.b < 40; };
    // Before the mesh is built: the charge quad in its colour, the plain quad invisible.
    RgbaImage im = Render(view, kW, kH);
    EXPECT_TRUE(green(colourAt(im, {2.5, 0, 0})));
    EXPECT_TRUE(White(colourAt(im, {0, 0, 0})));
    // Built: the plain quad's faces in red.
    ASSERT_TRUE(f.run("MeshBuild(); SetGlobal(\"CHARGE_PERIODIC\", [0, 0.1, 0]); RefreshStructures();"));
    ASSERT_TRUE(f.texts().empty()) << f.texts()[0];
    im = Render(view, kW, kH);
    Save(im, "structure_scripts.ppm");
    EXPECT_TRUE(Red(colourAt(im, {0, 0, 0})));
    EXPECT_TRUE(Red(colourAt(im, {-0.8, 0.8, 0.8})));
    EXPECT_TRUE(green(colourAt(im, {2.5, 0, 0})));
    // The periodic vector's arrows run from the origin along +-P (list 6, drawn at the periodic copies).
    auto dark = [](Rgb c) { return c.r < 120 && c.g < 120 && c.b < 120; };
    int x, y, found = 0;
    ASSERT_TRUE(cam.pixel({0, 5, 0}, x, y));
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) found += dark(At(im, x + dx, y + dy));
    EXPECT_GT(found, 0);
}

} // namespace
} // namespace fw
