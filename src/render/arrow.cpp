// The scene's arrow.
#include "render/arrow.h"

#include <cmath>

namespace fw {

void DrawArrow(DrawList& l, const Vec3& F, const Vec3& T, double s) {
    if (T == F) return;
    const Vec3 d = T - F;
    const double length = Length(d);
    constexpr double kDegrees = 57.29577951308232;
    DrawBegin(l, Primitive::Lines);
    DrawVertex(l, F.x, F.y, F.z);
    DrawVertex(l, T.x, T.y, T.z);
    DrawEnd(l);
    DrawPushMatrix(l);
    DrawTranslate(l, T.x, T.y, T.z);
    DrawRotate(l, std::atan2(d.x, d.z) * kDegrees, 0, 1, 0);
    DrawRotate(l, std::asin(-d.y / length) * kDegrees, 1, 0, 0);
    DrawCone(l, 0.025 * s, 0, 0.1 * s, static_cast<int>(3 * s), 1);
    DrawPopMatrix(l);
}

} // namespace fw
