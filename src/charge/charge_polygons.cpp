// The triangle split of charge polygons and the sheets of charge quads and cylinders.
#include "charge/charge_polygons.h"

#include <cmath>

namespace fw {

// Every branch winds its triangles against the order of the points, so a change to one branch must
// keep that order. Fewer than three points give an empty list.
std::vector<Triangle> ChargePolygonTriangles(std::span<const Vec3> P) {
    const std::size_t n = P.size();
    std::vector<Triangle> triangles;
    if (n < 3) return triangles;
    if (n == 3) {
        triangles.push_back({P[0], P[2], P[1]});
    } else if (n == 4) {
        // The quad is split along the diagonal from P[0] to P[2].
        triangles.push_back({P[0], P[2], P[1]});
        triangles.push_back({P[0], P[3], P[2]});
    } else {
        // Larger polygons become a fan around the mean of their corners, one triangle per side.
        Vec3 C;
        for (const Vec3& p : P) C += p;
        C = C / static_cast<double>(n);
        // For n = 5 the loop gives the sides 4-3, 3-2, 2-1 and 1-0, and the line after it closes
        // the fan with 0-4. Stopping at j = 1 keeps the unsigned j - 1 from wrapping.
        for (std::size_t j = n - 1; j >= 1; --j) triangles.push_back({C, P[j], P[j - 1]});
        triangles.push_back({C, P[0], P[n - 1]});
    }
    return triangles;
}

// Returns the number of triangles appended, 0 for fewer than three points, so that callers can add
// up the counts.
int AppendChargePolygon(ChargeSheetList& sheets, const Vec3& Mt, std::span<const Vec3> points, int shapeID) {
    const std::vector<Triangle> triangles = ChargePolygonTriangles(points);
    for (const Triangle& t : triangles) sheets.append(ConstructChargeSheet(Mt, t[0], t[1], t[2], shapeID));
    return static_cast<int>(triangles.size());
}

int AppendChargeHexahedron(ChargeSheetList& sheets, const Vec3& Mt, const std::array<Vec3, 8>& V,
                           int shapeID) {
    int count = 0;
    for (const Quad& face : HexahedronFaces(V)) count += AppendChargePolygon(sheets, Mt, face, shapeID);
    return count;
}

// With 8-point ends and 8 four-cornered sides the count is 8 + 8 + 8 * 2 = 32.
int AppendChargeCylinder(ChargeSheetList& sheets, const Vec3& Mt, const CylinderPolygons& cylinder,
                         int shapeID) {
    int count = AppendChargePolygon(sheets, Mt, cylinder.top, shapeID);
    count += AppendChargePolygon(sheets, Mt, cylinder.bottom, shapeID);
    for (const Quad& side : cylinder.sides) count += AppendChargePolygon(sheets, Mt, side, shapeID);
    return count;
}

} // namespace fw
