// Camera navigation and read-out.
#include "render/camera.h"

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

std::string CameraReadout(const RenderSettings& s) {
    const Camera c = FrameCamera(s);
    return Format("X: %.2f; Y: %.2f; Z: %.2f; Lat: %.2f; Lng: %.2f", c.position.x, c.position.y, c.position.z,
                  c.latitude, c.longitude);
}

} // namespace fw
