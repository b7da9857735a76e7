// The polygons of the script's solids, with their corner orders: the faces of a hexahedron (quad), the
// corners of a box, and the caps and sides of an elliptic cylinder. Structure creation and the charge sheets
// build on the same polygons.
#pragma once

#include <array>
#include <vector>

#include "common/vec3.h"

namespace fw {

using Quad = std::array<Vec3, 4>;

// The six faces of the hexahedron V1..V8 (V[0]..V[7]), in order:
// (V1, V2, V4, V3), (V2, V6, V8, V4), (V6, V5, V7, V8), (V5, V1, V3, V7),
// (V5, V6, V2, V1), (V3, V4, V8, V7).
std::array<Quad, 6> HexahedronFaces(const std::array<Vec3, 8>& V);

// The corners V1..V8 of the box with the given centre and half-sides, in the order
// the quad built-ins take them: V1 (-,-,-), V2 (+,-,-), V3 (-,+,-), V4 (+,+,-),
// V5 (-,-,+), V6 (+,-,+), V7 (-,+,+), V8 (+,+,+). Its faces have outward normals.
std::array<Vec3, 8> BoxCorners(const Vec3& centre, const Vec3& halfSides);

// The polygons of the elliptic cylinder of radius r, half-length L (z from -L to +L),
// s segments and ellipse parameter e, in the order they are added: the top cap ring
// T_i = (r sin θi, e r cos θi, L), the bottom cap ring B_i = (r sin(-θi), e r cos(-θi), -L),
// θi = i 2π / s, then for o = 0 .. s-1 the side (T_(o+1) mod s, T_o, B_(s-o) mod s, B_(s-1-o)).
struct CylinderPolygons {
    std::vector<Vec3> top, bottom;
    std::vector<Quad> sides;
};
CylinderPolygons MakeCylinderPolygons(double r, double L, int s, double e);

} // namespace fw
