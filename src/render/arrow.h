// The arrow of the scene lists: a line with a filled cone at its head.
#pragma once

#include "common/vec3.h"
#include "render/draw_list.h"

namespace fw {

// An arrow of size s from F to T (display units): nothing when T equals F; otherwise a line F-T and, at
// T, a filled cone (outside orientation) of base radius 0.025 s, tip radius 0, height 0.1 s, 3 s slices
// and one stack, pointing along T - F and reaching beyond T. The cone is turned about y by
// atan2(dx, dz) and then about x by asin(-dy / |T - F|).
void DrawArrow(DrawList& l, const Vec3& F, const Vec3& T, double s);

} // namespace fw
