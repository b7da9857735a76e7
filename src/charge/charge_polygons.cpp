// The triangle split of charge polygons and the polygons of quads and cylinders.
#include "charge/charge_polygons.h"

#include <cmath>

namespace fw {

std::vector<Triangle> ChargePolygonTriangles(std::span<const Vec3> P) {
    const std::size_t n = P.size();
    std::vector<Triangle> triangles;
    if (n < 3) return triangles;
    if (n == 3) {
        triangles.push_back({P[0], P[2], P[1]});
    } else if (n == 4) {
        triangles.push_back({P[0], P[2], P[1]});
        triangles.push_back({P[0], P[3], P[2]});
    } else {
        Vec3 C;
        for (const Vec3& p : P) C += p;
        C = C / static_cast<double>(n);
        for (std::size_t j = n - 1; j >= 1; --j) triangles.push_back({C, P[j], P[j - 1]});
        triangles.push_back({C, P[0], P[n - 1]});
    }
    return triangles;
}

int AppendChargePolygon(ChargeSheetList& sheets, const Vec3& Mt, std::span<const Vec3> points, int shapeID) {
    const std::vector<Triangle> triangles = ChargePolygonTriangles(points);
    for (const Triangle& t : triangles) sheets.append(ConstructChargeSheet(Mt, t[0], t[1], t[2], shapeID));
    return static_cast<int>(triangles.size());
}

std::array<Quad, 6> HexahedronFaces(const std::array<Vec3, 8>& V) {
    return {{{V[0], V[1], V[3], V[2]},
             {V[1], V[5], V[7], V[3]},
             {V[5], V[4], V[6], V[7]},
             {V[4], V[0], V[2], V[6]},
             {V[4], V[5], V[1], V[0]},
             {V[2], V[3], V[7], V[6]}}};
}

std::array<Vec3, 8> BoxCorners(const Vec3& c, const Vec3& h) {
    std::array<Vec3, 8> V;
    for (int i = 0; i < 8; ++i) {
        const double sx = (i & 1) ? 1.0 : -1.0, sy = (i & 2) ? 1.0 : -1.0, sz = (i & 4) ? 1.0 : -1.0;
        V[static_cast<std::size_t>(i)] = {c.x + sx * h.x, c.y + sy * h.y, c.z + sz * h.z};
    }
    return V;
}

CylinderPolygons MakeCylinderPolygons(double r, double L, int s, double e) {
    CylinderPolygons c;
    if (s <= 0) return c;
    for (int i = 0; i < s; ++i) {
        const double theta = i * 6.283185307179586 / s;
        c.top.push_back({r * std::sin(theta), e * r * std::cos(theta), L});
        c.bottom.push_back({r * std::sin(-theta), e * r * std::cos(-theta), -L});
    }
    for (int o = 0; o < s; ++o) {
        const std::size_t us = static_cast<std::size_t>(s), uo = static_cast<std::size_t>(o);
        c.sides.push_back({c.top[(uo + 1) % us], c.top[uo], c.bottom[(us - uo) % us], c.bottom[us - 1 - uo]});
    }
    return c;
}

int AppendChargeHexahedron(ChargeSheetList& sheets, const Vec3& Mt, const std::array<Vec3, 8>& V,
                           int shapeID) {
    int count = 0;
    for (const Quad& face : HexahedronFaces(V)) count += AppendChargePolygon(sheets, Mt, face, shapeID);
    return count;
}

int AppendChargeCylinder(ChargeSheetList& sheets, const Vec3& Mt, const CylinderPolygons& cylinder,
                         int shapeID) {
    int count = AppendChargePolygon(sheets, Mt, cylinder.top, shapeID);
    count += AppendChargePolygon(sheets, Mt, cylinder.bottom, shapeID);
    for (const Quad& side : cylinder.sides) count += AppendChargePolygon(sheets, Mt, side, shapeID);
    return count;
}

} // namespace fw
