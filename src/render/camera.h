// The camera of a view: mouse drags (shown while in progress, committed on release), the wheel,
// the fixed views of the render strip and the text read-out.
#pragma once

#include <string>

#include "render/render_settings.h"

namespace fw {

struct Camera {
    Vec3 position;
    double latitude = 0;
    double longitude = 0;
};

// The camera a frame uses: the settings' camera with a drag in progress applied (a left drag adds its
// delta to longitude and latitude, a right drag to x and y of the position).
Camera FrameCamera(const RenderSettings& s);

enum class DragButton { Left, Right };

// A button press starts a drag of that kind (ending one of the other kind) from (x, y).
void CameraButtonDown(RenderSettings& s, DragButton button, int x, int y);
// A release ends the drag: a left release adds the delta to (longitude, latitude) for good, a right
// release to (x, y); the delta returns to zero.
void CameraButtonUp(RenderSettings& s, DragButton button);
// A cursor move to (x, y): updates the delta of the drag in progress (a left drag turns 200 degrees per
// viewport width and height; a right drag moves 10 display units, 100 with shift). Returns whether a
// drag is in progress, that is whether a frame should be drawn to show it.
bool CameraMove(RenderSettings& s, int x, int y, bool shift);
// One wheel notch: away from the user adds the wheel step to z (ten steps with shift), towards the
// user subtracts it.
void CameraWheel(RenderSettings& s, bool away, bool shift);

// The fixed views of the render strip: 702 home, 703, 704 and 705 the three axis views. Other
// identifiers change nothing and give false.
bool CameraFixedView(RenderSettings& s, int command);

// The fit view (strip button 710, `--view fit`): keeps latitude and longitude and moves the camera so
// that the box lo..hi (script units) fills a view of width x height pixels with a margin on every side;
// moves the far plane out when the box would reach beyond it. False, with nothing changed, for a box
// that is empty or not finite.
inline constexpr int kFitViewCommand = 710;
bool CameraFitView(RenderSettings& s, const Vec3& lo, const Vec3& hi, int width, int height);

// "X: %.2f; Y: %.2f; Z: %.2f; Lat: %.2f; Lng: %.2f" of the frame camera.
std::string CameraReadout(const RenderSettings& s);

} // namespace fw
