// Camera navigation: drags shown while in progress and committed on release, the wheel, fixed views
// and the read-out.
#include <gtest/gtest.h>

#include "render/camera.h"

namespace fw {
namespace {

RenderSettings Viewport(int w, int h) {
    RenderSettings s;
    s.viewportWidth = w;
    s.viewportHeight = h;
    return s;
}

TEST(Camera, LeftDragTurnsWhileDraggingAndCommitsOnRelease) {
    RenderSettings s = Viewport(400, 300);
    CameraButtonDown(s, DragButton::Left, 100, 100);
    EXPECT_TRUE(CameraMove(s, 300, 130, false)); // half the width to the right, a tenth of the height down
    EXPECT_DOUBLE_EQ(s.longitude, -45);          // not yet for good
    EXPECT_DOUBLE_EQ(FrameCamera(s).longitude, 55);
    EXPECT_DOUBLE_EQ(FrameCamera(s).latitude, 50);
    EXPECT_EQ(CameraReadout(s), "X: 0.00; Y: 0.00; Z: -30.00; Lat: 50.00; Lng: 55.00");
    CameraButtonUp(s, DragButton::Left);
    EXPECT_DOUBLE_EQ(s.longitude, 55);
    EXPECT_DOUBLE_EQ(s.latitude, 50);
    EXPECT_EQ(s.dragDeltaX, 0);
    EXPECT_FALSE(CameraMove(s, 0, 0, false)); // no drag: nothing to draw
}

TEST(Camera, RightDragMovesAndShiftMovesTenTimesFarther) {
    struct Row {
        bool shift;
        double x, y;
    };
    for (const Row& r : {Row{false, 2.5, 1.0}, Row{true, 25, 10}}) {
        RenderSettings s = Viewport(400, 300);
        CameraButtonDown(s, DragButton::Right, 200, 150);
        CameraMove(s, 300, 120, r.shift); // a quarter of the width right, a tenth of the height up
        CameraButtonUp(s, DragButton::Right);
        EXPECT_DOUBLE_EQ(s.position.x, r.x);
        EXPECT_DOUBLE_EQ(s.position.y, r.y);
        EXPECT_DOUBLE_EQ(s.longitude, -45);
    }
}

TEST(Camera, ReleaseWithoutMoveAddsNothingAndAnglesAreNotWrapped) {
    RenderSettings s = Viewport(100, 100);
    CameraButtonDown(s, DragButton::Left, 10, 10);
    CameraButtonUp(s, DragButton::Left);
    EXPECT_DOUBLE_EQ(s.longitude, -45);
    for (int i = 0; i < 3; ++i) {
        CameraButtonDown(s, DragButton::Left, 0, 0);
        CameraMove(s, 100, 0, false);
        CameraButtonUp(s, DragButton::Left);
    }
    EXPECT_DOUBLE_EQ(s.longitude, 555);
}

TEST(Camera, WheelStepsAndFixedViews) {
    RenderSettings s;
    CameraWheel(s, true, false);
    EXPECT_DOUBLE_EQ(s.position.z, -29);
    CameraWheel(s, false, true);
    EXPECT_DOUBLE_EQ(s.position.z, -39);
    struct Row {
        int command;
        double latitude, longitude;
    };
    for (const Row& r : {Row{703, 0, 90}, Row{704, -90, 0}, Row{705, 0, 0}, Row{702, 30, -45}}) {
        EXPECT_TRUE(CameraFixedView(s, r.command));
        EXPECT_DOUBLE_EQ(s.latitude, r.latitude) << r.command;
        EXPECT_DOUBLE_EQ(s.longitude, r.longitude) << r.command;
    }
    EXPECT_DOUBLE_EQ(s.position.z, -30); // the home view also resets the position
    EXPECT_FALSE(CameraFixedView(s, 701));
}

} // namespace
} // namespace fw
