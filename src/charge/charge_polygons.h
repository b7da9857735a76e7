// How charge structures become sheets: the triangle split of a charge polygon and the sheets of a charge
// quad or cylinder (whose polygons, with their corner orders, are model/solid_polygons.h, so that structure
// creation and tests build the same sheets).
#pragma once

#include <array>
#include <span>
#include <vector>

#include "charge/charge_sheet.h"
#include "common/vec3.h"
#include "model/solid_polygons.h"

namespace fw {

using Triangle = std::array<Vec3, 3>;

// The triangles of a polygon of n points, corners in the order they are passed to
// ConstructChargeSheet: n = 3: (P0, P2, P1); n = 4: (P0, P2, P1), (P0, P3, P2);
// n >= 5, around the mean C of the points: (C, P[n-1], P[n-2]), ..., (C, P1, P0),
// then (C, P0, P[n-1]). Fewer than three points make none.
std::vector<Triangle> ChargePolygonTriangles(std::span<const Vec3> points);

// Appends the sheets of one polygon (magnetisation Mt in tesla) to the list; returns
// how many were appended.
int AppendChargePolygon(ChargeSheetList& sheets, const Vec3& Mt, std::span<const Vec3> points, int shapeID);

// The sheets of a charge quad / charge cylinder (no structure transform), all with
// the one shapeID. Returns the number of sheets appended.
int AppendChargeHexahedron(ChargeSheetList& sheets, const Vec3& Mt, const std::array<Vec3, 8>& V,
                           int shapeID);
int AppendChargeCylinder(ChargeSheetList& sheets, const Vec3& Mt, const CylinderPolygons& cylinder,
                         int shapeID);

} // namespace fw
