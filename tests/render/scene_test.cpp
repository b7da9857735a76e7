// Scene lists and the frame list: axis steps, grid texture, the order and state of a frame's calls,
// the view reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "render/scene.h"

namespace fw {
namespace {

// The scene lists a frame calls, in order, each with the states switched off around it.
std::vector<std::string> Calls(const DrawList& frame) {
    std::vector<std::string> calls;
    std::string off;
    for (const DrawCommand& c : frame.commands) {
        if (c.op == DrawOp::Disable) off += std::to_string(c.i);
        if (c.op == DrawOp::Enable) off.clear();
        if (c.op == DrawOp::CallList) calls.push_back(std::to_string(c.i) + (off.empty() ? "" : "/" + off));
    }
    return calls;
}

int Count(const DrawList& l, DrawOp op) {
    return static_cast<int>(std::count_if(l.commands.begin(), l.commands.end(), [&](auto& c) { return c.op == op; }));
}

TEST(Scene, AxisStepsCountEveryTickUpToTheEnd) {
    std::vector<double> s = AxisSteps(1.0, 0.01);
    ASSERT_EQ(s.size(), 201u);
    char first[16], last[16];
    std::snprintf(first, sizeof first, "%4.2f", s.front());
    std::snprintf(last, sizeof last, "%4.2f", s.back());
    EXPECT_STREQ(first, "-1.00");
    EXPECT_STREQ(last, "1.00");
    EXPECT_EQ(AxisSteps(0.5, 0.25).size(), 5u);
    // Divisions that are no positive number give no ticks instead of a loop without end.
    EXPECT_TRUE(AxisSteps(1.0, 0.0).empty());
    EXPECT_TRUE(AxisSteps(1.0, -0.1).empty());
}

TEST(Scene, AxesListHasOneTickPerStepOnEachAxisAndACone) {
    RenderSettings s;
    DrawList axes = BuildAxesList(s);
    EXPECT_EQ(Count(axes, DrawOp::Cone), 3);
    // Per axis: the axis line and 201 ticks, two vertices each.
    EXPECT_EQ(Count(axes, DrawOp::Vertex), 3 * 2 * (1 + 201));
}

TEST(Scene, GridTextureLinesFollowMinorAndMajorFlags) {
    auto texel = [](const TextureImage& t, int row, int col) {
        const std::uint8_t* p = &t.rgba[(row * 32 + col) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    const std::vector<int> white{255, 255, 255, 255}, light{200, 200, 255, 255}, blue{0, 0, 255, 255};
    TextureImage both = GridTexture(true, true);
    EXPECT_EQ(texel(both, 0, 5), light);
    EXPECT_EQ(texel(both, 7, 0), light);
    EXPECT_EQ(texel(both, 16, 3), blue);
    EXPECT_EQ(texel(both, 0, 16), blue); // major written over minor
    EXPECT_EQ(texel(both, 5, 5), white);
    TextureImage majorOnly = GridTexture(false, true);
    EXPECT_EQ(texel(majorOnly, 0, 5), white);
    EXPECT_EQ(texel(majorOnly, 16, 5), blue);
}

TEST(Scene, FrameCallsTheListsInOrderWithTheirStates) {
    RenderSettings s;
    FrameScene scene;
    // Defaults: field vectors (smoothing off), slice, contours (depth test off), structures, script
    // graphics, axes; no grid, no mesh.
    const std::string smooth = std::to_string(int(State::LineSmooth)), depth = std::to_string(int(State::DepthTest)),
                      cull = std::to_string(int(State::CullFace));
    EXPECT_EQ(Calls(BuildFrame(s, scene, 100, 100)),
              (std::vector<std::string>{"7/" + smooth, "8", "9/" + depth, "6", "4", "3"}));
    s.showGrid = s.showMesh = true;
    scene.fieldReady = scene.structuresReady = false;
    EXPECT_EQ(Calls(BuildFrame(s, scene, 100, 100)), (std::vector<std::string>{"5", "4", "3", "2/" + cull}));
    // A periodic vector draws the structures eight more times at 2P, 4P, 6P, 8P and their negatives.
    scene.structuresReady = true;
    scene.periodic = Vec3(0.01, 0, 0);
    DrawList frame = BuildFrame(s, scene, 100, 100);
    std::vector<double> offsets;
    for (size_t i = 0; i + 1 < frame.commands.size(); ++i)
        if (frame.commands[i].op == DrawOp::Translate && frame.commands[i + 1].op == DrawOp::CallList)
            offsets.push_back(frame.commands[i].v[0]);
    EXPECT_EQ(offsets, (std::vector<double>{2, 4, 6, 8, -2, -4, -6, -8}));
    const std::vector<std::string> calls = Calls(frame);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "6"), 9);
}

TEST(Scene, FrameProjectionAndCamera) {
    RenderSettings s;
    s.nearPlane = 3;
    DrawList f = BuildFrame(s, FrameScene{}, 300, 1); // a window one pixel high still draws
    ASSERT_GE(f.commands.size(), 7u);
    EXPECT_EQ(f.commands[0].op, DrawOp::Viewport);
    EXPECT_EQ(f.commands[1].op, DrawOp::Perspective);
    EXPECT_DOUBLE_EQ(f.commands[1].v[0], 30);
    EXPECT_DOUBLE_EQ(f.commands[1].v[1], 300.0);
    EXPECT_DOUBLE_EQ(f.commands[1].v[2], 3);
    EXPECT_DOUBLE_EQ(f.commands[1].v[3], 250);
    // Translate by the position, then latitude about x, then longitude about y.
    EXPECT_EQ(f.commands[4].op, DrawOp::Translate);
    EXPECT_DOUBLE_EQ(f.commands[4].v[2], -30);
    EXPECT_EQ(f.commands[5].op, DrawOp::Rotate);
    EXPECT_DOUBLE_EQ(f.commands[5].v[0], 30);
    EXPECT_DOUBLE_EQ(f.commands[5].v[1], 1);
    EXPECT_DOUBLE_EQ(f.commands[6].v[0], -45);
    EXPECT_DOUBLE_EQ(f.commands[6].v[2], 1);
    // Labels: 201 values and a letter per axis.
    EXPECT_EQ(Count(f, DrawOp::Text), 3 * 202);
    s.labelY = false;
    s.textDivisions = 0.5;
    EXPECT_EQ(Count(BuildFrame(s, FrameScene{}, 10, 10), DrawOp::Text), 2 * 6);
}

TEST(Scene, ResetViewKeepsSolvingOptionsDragAndViewportAndRebuildsLists) {
    GlView view;
    RenderSettings& s = view.settings;
    const std::uint64_t gridVersion = view.lists[kGridList].version;
    EXPECT_FALSE(view.lists[kGridList].list.empty());
    s.latitude = 5, s.showGrid = true, s.nearPlane = 9, s.wheelStep = 3, s.textDivisions = 0.1;
    s.useField = false, s.squareGradient = true, s.negateGradient = true, s.dBSampleSize = 0.1;
    s.leftDrag = true, s.dragDeltaX = 4, s.viewportWidth = 640, s.viewportHeight = 480, s.screenshotCounter = 7;
    s.sliceValues = {1, 2};
    StoreList(view, kScriptList, BuildAxesList(s));
    ResetView(view);
    EXPECT_EQ(s.latitude, 30);
    EXPECT_FALSE(s.showGrid);
    EXPECT_EQ(s.nearPlane, 1);
    EXPECT_EQ(s.wheelStep, 1.0);
    EXPECT_TRUE(s.sliceValues.empty());
    EXPECT_FALSE(s.useField);
    EXPECT_TRUE(s.squareGradient && s.negateGradient);
    EXPECT_EQ(s.dBSampleSize, 0.1);
    EXPECT_TRUE(s.leftDrag);
    EXPECT_EQ(s.dragDeltaX, 4);
    EXPECT_EQ(s.viewportWidth, 640);
    EXPECT_EQ(s.screenshotCounter, 7);
    EXPECT_TRUE(view.lists[kScriptList].list.empty());
    EXPECT_GT(view.lists[kGridList].version, gridVersion);
    // The axes are rebuilt from the restored divisions: 201 ticks again.
    EXPECT_EQ(Count(view.lists[kAxesList].list, DrawOp::Vertex), 3 * 2 * 202);
}

} // namespace
} // namespace fw
