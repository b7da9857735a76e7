// Grid and axes lists, scene list storage and the frame list.
#include "render/scene.h"

#include <cmath>
#include <cstdio>

#include "render/camera.h"
#include "render/colour_bar.h"

namespace fw {

namespace {

// Records the grid, the axes and whole frames as draw lists, without calling GL. Settings go
// through BuildAxesList and BuildGridList into numbered scene lists, and StoreListLocked gives
// each stored list a new version. BuildFrame then sets up the camera and refers to those lists by
// number, so their contents need not be recorded again for each frame. Functions ending in Locked
// expect the caller to hold the view's mutex; StoreList, RebuildGridAndAxes and BuildViewFrame
// take it themselves.
constexpr double kDisplayScale = 100.0; // display units per script unit
// Bounds the list when the step is tiny compared with the axis length.
constexpr std::size_t kMaxAxisSteps = 100001;

struct AxisColour {
    double r, g, b, a;
};
constexpr AxisColour kAxisColours[3] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 0.5, 1}};

void Colour(DrawList& l, const AxisColour& c) { DrawColour(l, c.r, c.g, c.b, c.a); }

std::string Label(double s) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%4.2f", s);
    return buffer;
}

} // namespace

// Gives the values -L, -L + D, ... up to L. Each is computed from k rather than by repeated
// addition, so rounding errors do not build up. L = 1 and D = 0.01 give 201 values. A step that is
// zero, negative or not a number gives none, and so does a negative L.
std::vector<double> AxisSteps(double L, double D) {
    std::vector<double> steps;
    if (!(D > 0) || !std::isfinite(D) || !std::isfinite(L)) return steps;
    // A tolerance of a millionth of a step keeps the last value that rounding puts a hair above L.
    for (std::size_t k = 0; steps.size() < kMaxAxisSteps; ++k) {
        double s = -L + static_cast<double>(k) * D;
        if (s > L + D * 1e-6) break;
        steps.push_back(s);
    }
    return steps;
}

DrawList BuildAxesList(const RenderSettings& s) {
    DrawList l;
    const double L = s.axisHalfLength, end = L * kDisplayScale;
    const std::vector<double> steps = AxisSteps(L, s.textDivisions);
    DrawSpecular(l, 0.5, 0.5, 0.5, 1);
    for (int axis = 0; axis < 3; ++axis) {
        Colour(l, kAxisColours[axis]);
        // The cone at the positive end, pointing outward along the axis.
        DrawPushMatrix(l);
        if (axis == 0) {
            DrawTranslate(l, end, 0, 0);
            // GLU cones point along +z: 90 degrees about y turns that to +x, and -90 about x below
            // turns it to +y. The z axis needs no rotation.
            DrawRotate(l, 90, 0, 1, 0);
        } else if (axis == 1) {
            DrawTranslate(l, 0, end, 0);
            DrawRotate(l, -90, 1, 0, 0);
        } else {
            DrawTranslate(l, 0, 0, end);
        }
        DrawCone(l, 0.015, 0, 0.07, 5, 1);
        DrawPopMatrix(l);
        DrawBegin(l, Primitive::Lines);
        if (axis == 0) DrawVertex(l, -end, 0, 0), DrawVertex(l, end, 0, 0);
        if (axis == 1) DrawVertex(l, 0, -end, 0), DrawVertex(l, 0, end, 0);
        if (axis == 2) DrawVertex(l, 0, 0, -end), DrawVertex(l, 0, 0, end);
        // One short tick per step, as a pair of vertices within the same Lines block: the value
        // 0.25 puts its tick at 25 display units.
        for (double v : steps) {
            double t = v * kDisplayScale;
            if (axis == 0) DrawVertex(l, t, 0, 0), DrawVertex(l, t, 0, -0.05);
            if (axis == 1) DrawVertex(l, 0, t, 0), DrawVertex(l, -0.05, t, 0);
            if (axis == 2) DrawVertex(l, 0, 0, t), DrawVertex(l, -0.05, 0, t);
        }
        DrawEnd(l);
    }
    return l;
}

// One tile of the grid, repeated over the plane by the texture wrap. On a white ground the minor
// lines run along row and column 0 and the major ones along row and column 16; where they cross,
// the major colour wins.
TextureImage GridTexture(bool showMinor, bool showMajor) {
    TextureImage t;
    t.size = 32;
    t.rgba.assign(32 * 32 * 4, 255);
    auto set = [&](int row, int col, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        std::uint8_t* p = &t.rgba[(row * 32 + col) * 4];
        p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
    };
    auto line = [&](int k, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        for (int i = 0; i < 32; ++i) set(k, i, r, g, b), set(i, k, r, g, b);
    };
    if (showMinor) line(0, 200, 200, 255);
    if (showMajor) line(16, 0, 0, 255); // written after the minor lines
    return t;
}

DrawList BuildGridList(const RenderSettings& s) {
    DrawList l;
    const double G = s.gridDivisions;
    DrawDisable(l, State::Fog);
    DrawDisable(l, State::Lighting);
    DrawEnable(l, State::Texture2D);
    DrawTexture(l, GridTexture(s.showMinor, s.showMajor));
    DrawBegin(l, Primitive::Quads);
    DrawNormal(l, 0, 0, -1);
    // The coordinates run to G - 1, so the tile repeats that many times: 200 divisions give 199
    // tiles, and across the default plane of 200 display units each is about 1.005 wide.
    const double tex[4][2] = {{0, G - 1}, {G - 1, G - 1}, {G - 1, 0}, {0, 0}};
    for (int k = 0; k < 4; ++k) {
        const Vec3& c = s.gridCorners[k];
        DrawTexCoord(l, tex[k][0], tex[k][1]);
        DrawVertex(l, c.x * kDisplayScale, c.y * kDisplayScale, c.z * kDisplayScale);
    }
    DrawEnd(l);
    DrawDisable(l, State::Texture2D);
    DrawEnable(l, State::Lighting);
    // Fog is off for the grid itself but stays on afterwards, so it affects what is drawn later,
    // including the next frame.
    DrawEnable(l, State::Fog);
    return l;
}

// A number out of range is ignored and the list dropped. The new version is what makes syncLists
// compile the list again, so lists should be replaced through here and not changed in place.
void StoreListLocked(GlView& view, int number, DrawList list) {
    if (number < 0 || number >= kSceneListCount) return;
    view.lists[number].list = std::move(list);
    view.lists[number].version = view.nextVersion++;
}

void StoreList(GlView& view, int number, DrawList list) {
    std::lock_guard lock(view.mutex);
    StoreListLocked(view, number, std::move(list));
}

void RebuildGridAndAxesLocked(GlView& view) {
    StoreListLocked(view, kAxesList, BuildAxesList(view.settings));
    StoreListLocked(view, kGridList, BuildGridList(view.settings));
}

void RebuildGridAndAxes(GlView& view) {
    std::lock_guard lock(view.mutex);
    RebuildGridAndAxesLocked(view);
}

namespace {

void AxisLabels(DrawList& l, const RenderSettings& s) {
    // The letter sits a tenth of a script unit past the axis end: L = 1 gives 110 + 0.08 display
    // units.
    const double L = s.axisHalfLength, far = (L + 0.1) * kDisplayScale + 0.08;
    const std::vector<double> steps = AxisSteps(L, s.textDivisions);
    const bool flags[3] = {s.labelX, s.labelY, s.labelZ};
    const char* letters[3] = {"X", "Y", "Z"};
    for (int axis = 0; axis < 3; ++axis) {
        if (!flags[axis]) continue;
        // Must come before the raster position, because GL fixes the text colour when that
        // position is set.
        Colour(l, kAxisColours[axis]);
        if (axis == 0) DrawRasterPos(l, far, -0.08, 0);
        if (axis == 1) DrawRasterPos(l, 0, far, -0.08);
        if (axis == 2) DrawRasterPos(l, -0.08, 0, far);
        DrawText(l, letters[axis]);
        for (double v : steps) {
            double t = v * kDisplayScale;
            if (axis == 0) DrawRasterPos(l, t + 0.03, -0.07, 0);
            if (axis == 1) DrawRasterPos(l, 0.03, t - 0.02, 0);
            if (axis == 2) DrawRasterPos(l, 0.03, 0.03, t);
            DrawText(l, Label(v));
        }
    }
}

void AirBoxCorners(DrawList& l, const Vec3& S) {
    DrawPointSize(l, 2);
    DrawColour(l, 0.5, 0.5, 0.5, 1);
    DrawBegin(l, Primitive::Points);
    // Each bit of i picks the sign of one coordinate: i = 5 is binary 101 and gives +x, -y, +z.
    for (int i = 0; i < 8; ++i) {
        DrawVertex(l, (i & 1 ? S.x : -S.x) * kDisplayScale, (i & 2 ? S.y : -S.y) * kDisplayScale,
                   (i & 4 ? S.z : -S.z) * kDisplayScale);
    }
    DrawEnd(l);
    DrawPointSize(l, 1);
}

// Draws the structures at their own place and, for a nonzero periodic vector, four copies on each
// side at multiples of twice the vector. P = (0.1, 0, 0) puts the first copies at +20 and -20
// display units. With a zero vector the copies would all coincide, so they are left out.
void StructureCopies(DrawList& l, const Vec3& P) {
    if (!(P == Vec3())) {
        for (int sign : {1, -1}) {
            for (int k = 1; k <= 4; ++k) {
                Vec3 offset = P * (2.0 * k * sign * kDisplayScale);
                DrawPushMatrix(l);
                DrawTranslate(l, offset.x, offset.y, offset.z);
                DrawCallList(l, kStructureList);
                DrawPopMatrix(l);
            }
        }
    }
    DrawCallList(l, kStructureList);
}

} // namespace

// The bar explains colours, so it follows whichever list uses them: the magnitude slice in slice
// mode, the arrows in element mode.
bool ShowsColourBar(const RenderSettings& s, const FrameScene& scene) {
    if (!scene.fieldReady || !scene.fieldShown) return false;
    return s.useSlice ? s.showMagnitude : s.showVectors;
}

DrawList BuildFrame(const RenderSettings& s, const FrameScene& scene, int width, int height) {
    DrawList l;
    // A window without area would otherwise divide by zero in the aspect ratio.
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    DrawViewport(l, 0, 0, width, height);
    DrawPerspective(l, 30, static_cast<double>(width) / height, s.nearPlane, s.farPlane);
    DrawModelViewIdentity(l);
    DrawClear(l);
    const Camera cam = FrameCamera(s);
    // GL applies the last recorded transform first: a point is turned by longitude about y, then
    // by latitude about x, then moved by the camera translation.
    DrawTranslate(l, cam.position.x, cam.position.y, cam.position.z);
    DrawRotate(l, cam.latitude, 1, 0, 0);
    DrawRotate(l, cam.longitude, 0, 1, 0);
    if (s.showText) AxisLabels(l, s);
    AirBoxCorners(l, scene.airBoxSize);
    if (scene.fieldReady) {
        if (s.showVectors) {
            DrawDisable(l, State::LineSmooth);
            DrawCallList(l, kVectorList);
            DrawEnable(l, State::LineSmooth);
        }
        if (s.showMagnitude) DrawCallList(l, kSliceList);
        if (s.showContours) {
            // Contours lie in the plane of the slice, where the depth test would let parts of them
            // vanish. With the test off they write no depth either, so structures drawn later can
            // cover them.
            DrawDisable(l, State::DepthTest);
            DrawCallList(l, kContourList);
            DrawEnable(l, State::DepthTest);
        }
    }
    if (scene.structuresReady && s.showStructures) StructureCopies(l, scene.periodic);
    if (s.showMesh) DrawCallList(l, kMeshList);
    DrawCallList(l, kScriptList);
    if (s.showAxes) DrawCallList(l, kAxesList);
    if (s.showGrid) {
        // The grid is a single quad, and culling would hide it from one side.
        DrawDisable(l, State::CullFace);
        DrawCallList(l, kGridList);
        DrawEnable(l, State::CullFace);
    }
    if (ShowsColourBar(s, scene)) AppendColourBar(l, s, width, height);
    DrawFlush(l);
    return l;
}

// Call with the view's lock held. The ready flags are read once here, so all decisions of a frame
// rest on the same values. In slice mode the field counts as shown only when there are both
// samples and a recorded slice list.
FrameScene FrameSceneLocked(const GlView& view) {
    const RenderSettings& s = view.settings;
    const bool fieldShown = s.useSlice ? !s.sliceValues.empty() && !view.lists[kSliceList].list.empty()
                                       : !view.lists[kVectorList].list.empty();
    return {view.airBoxSize, view.periodic, view.structuresReady.load(), view.fieldReady.load(), fieldShown};
}

DrawList BuildViewFrame(const GlView& view) {
    std::lock_guard lock(view.mutex);
    const FrameScene scene = FrameSceneLocked(view);
    return BuildFrame(view.settings, scene, view.settings.viewportWidth, view.settings.viewportHeight);
}

} // namespace fw
