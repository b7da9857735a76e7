// How charge structures become sheets: the triangle split of a charge polygon, and
// the polygons of the hexahedron (quad) and cylinder structures with their corner
// orders, so that structure creation and tests build the same sheets.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "charge/charge_sheet.h"
#include "common/vec3.h"

namespace fw {

using Triangle = std::array<Vec3, 3>;
using Quad = std::array<Vec3, 4>;

// The triangles of a polygon of n points, corners in the order they are passed to
// ConstructChargeSheet: n = 3: (P0, P2, P1); n = 4: (P0, P2, P1), (P0, P3, P2);
// n >= 5, around the mean C of the points: (C, P[n-1], P[n-2]), ..., (C, P1, P0),
// then (C, P0, P[n-1]). Fewer than three points make none.
std::vector<Triangle> ChargePolygonTriangles(std::span<const Vec3> points);

// Appends the sheets of one polygon (magnetisation Mt in tesla) to the list; returns
// how many were appended.
int AppendChargePolygon(ChargeSheetList& sheets, const Vec3& Mt, std::span<const Vec3> points, int shapeID);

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

// The sheets of a charge quad / charge cylinder (no structure transform), all with
// the one shapeID. Returns the number of sheets appended.
int AppendChargeHexahedron(ChargeSheetList& sheets, const Vec3& Mt, const std::array<Vec3, 8>& V,
                           int shapeID);
int AppendChargeCylinder(ChargeSheetList& sheets, const Vec3& Mt, const CylinderPolygons& cylinder,
                         int shapeID);

} // namespace fw
