// Camera navigation and read-out.
#include "render/camera.h"

#include <algorithm>
#include <cmath>

#include "host/host.h"

namespace fw {

Camera FrameCamera(const RenderSettings& s) {
    Camera c{s.position, s.latitude, s.longitude};
    if (s.leftDrag) {
        c.longitude += s.dragDeltaX;
        c.latitude += s.dragDeltaY;
    }
    if (s.rightDrag) {
        c.position.x += s.dragDeltaX;
        c.position.y += s.dragDeltaY;
    }
    return c;
}

void CameraButtonDown(RenderSettings& s, DragButton button, int x, int y) {
    s.leftDrag = button == DragButton::Left;
    s.rightDrag = button == DragButton::Right;
    s.dragStartX = x;
    s.dragStartY = y;
}

void CameraButtonUp(RenderSettings& s, DragButton button) {
    s.leftDrag = s.rightDrag = false;
    if (button == DragButton::Left) {
        s.longitude += s.dragDeltaX;
        s.latitude += s.dragDeltaY;
    } else {
        s.position.x += s.dragDeltaX;
        s.position.y += s.dragDeltaY;
    }
    s.dragDeltaX = s.dragDeltaY = 0;
}

bool CameraMove(RenderSettings& s, int x, int y, bool shift) {
    const double w = s.viewportWidth, h = s.viewportHeight;
    if (s.leftDrag) {
        s.dragDeltaX = (x - s.dragStartX) * 200.0 / w;
        s.dragDeltaY = (y - s.dragStartY) * 200.0 / h;
        return true;
    }
    if (s.rightDrag) {
        const double factor = shift ? 10.0 : 1.0;
        s.dragDeltaX = (x - s.dragStartX) * 10.0 / w * factor;
        s.dragDeltaY = (s.dragStartY - y) * 10.0 / h * factor;
        return true;
    }
    return false;
}

void CameraWheel(RenderSettings& s, bool away, bool shift) {
    const double step = s.wheelStep * (shift ? 10.0 : 1.0);
    s.position.z += away ? step : -step;
}

bool CameraFixedView(RenderSettings& s, int command) {
    switch (command) {
    case 702:
        s.position = Vec3(0, 0, -30);
        s.latitude = 30;
        s.longitude = -45;
        return true;
    case 703: s.latitude = 0, s.longitude = 90; return true;
    case 704: s.latitude = -90, s.longitude = 0; return true;
    case 705: s.latitude = 0, s.longitude = 0; return true;
    default: return false;
    }
}

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kFitMargin = 0.8; // the box fills this fraction of the view's smaller extent

// The camera's rotation of a display-unit point: about y by the longitude, then about x by the latitude
// (the frame rotates by the latitude first, so that it applies last to the model).
Vec3 Rotated(const Vec3& p, double latitude, double longitude) {
    const double lng = longitude * kPi / 180, lat = latitude * kPi / 180;
    const double x1 = std::cos(lng) * p.x + std::sin(lng) * p.z, z1 = -std::sin(lng) * p.x + std::cos(lng) * p.z;
    return {x1, std::cos(lat) * p.y - std::sin(lat) * z1, std::sin(lat) * p.y + std::cos(lat) * z1};
}

} // namespace

bool CameraFitView(RenderSettings& s, const Vec3& lo, const Vec3& hi, int width, int height) {
    for (double v : {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z})
        if (!std::isfinite(v)) return false;
    if (hi.x < lo.x || hi.y < lo.y || hi.z < lo.z) return false;
    const double scale = 100.0; // display units per script unit
    const Vec3 centre = Rotated((lo + hi) * (0.5 * scale), s.latitude, s.longitude);
    // Half-angles of the 30-degree perspective: tan(15 degrees) vertically, times the aspect horizontally.
    const double ty = std::tan(15 * kPi / 180) * kFitMargin;
    const double tx = ty * std::max(1, width) / std::max(1, height);
    double distance = 0, nearest = 0, farthest = 0;
    for (int i = 0; i < 8; ++i) {
        const Vec3 corner{i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z};
        const Vec3 d = Rotated(corner * scale, s.latitude, s.longitude) - centre;
        // The corner at depth (distance - d.z) in front of the camera must lie within both half-angles.
        distance = std::max({distance, d.z + std::abs(d.x) / tx, d.z + std::abs(d.y) / ty});
        nearest = std::max(nearest, d.z);
        farthest = std::min(farthest, d.z);
    }
    // Every corner stays beyond the near plane.
    distance = std::max(distance, nearest + s.nearPlane * 1.05);
    s.position = Vec3(-centre.x, -centre.y, -centre.z - distance);
    const double reach = distance - farthest;
    if (reach > s.farPlane) s.farPlane = static_cast<std::int32_t>(std::ceil(reach * 1.05)) + 1;
    return true;
}

std::string CameraReadout(const RenderSettings& s) {
    const Camera c = FrameCamera(s);
    return Format("X: %.2f; Y: %.2f; Z: %.2f; Lat: %.2f; Lng: %.2f", c.position.x, c.position.y, c.position.z,
                  c.latitude, c.longitude);
}

} // namespace fw
