// The polygons of quads, boxes and cylinders.
#include "model/solid_polygons.h"

#include <cmath>

namespace fw {

// Builds corner lists for solids from plain arithmetic, without shared state; corner order sets
// which way each polygon faces.
std::array<Quad, 6> HexahedronFaces(const std::array<Vec3, 8>& V) {
    return {{{V[0], V[1], V[3], V[2]},
             {V[1], V[5], V[7], V[3]},
             {V[5], V[4], V[6], V[7]},
             {V[4], V[0], V[2], V[6]},
             {V[4], V[5], V[1], V[0]},
             {V[2], V[3], V[7], V[6]}}};
}

// The bits of i choose the signs of x, y and z: i = 5 (binary 101) gives (+,-,+), which is V6.
std::array<Vec3, 8> BoxCorners(const Vec3& c, const Vec3& h) {
    std::array<Vec3, 8> V;
    for (int i = 0; i < 8; ++i) {
        const double sx = (i & 1) ? 1.0 : -1.0, sy = (i & 2) ? 1.0 : -1.0, sz = (i & 4) ? 1.0 : -1.0;
        V[static_cast<std::size_t>(i)] = {c.x + sx * h.x, c.y + sy * h.y, c.z + sz * h.z};
    }
    return V;
}

// No segments give empty rings and no sides.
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
        // The bottom ring runs the opposite way, so bottom[(s - o) % s] lies below top[o]. With s
        // = 4 and o = 0 the side is top[1], top[0], bottom[0], bottom[3].
        c.sides.push_back({c.top[(uo + 1) % us], c.top[uo], c.bottom[(us - uo) % us], c.bottom[us - 1 - uo]});
    }
    return c;
}

} // namespace fw
