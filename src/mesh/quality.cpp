// QualityTest and Circumcentre.
#include "mesh/quality.h"

#include <algorithm>
#include <cmath>

namespace fw {

Vec3 Circumcentre(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3) {
    // The determinants are evaluated relative to p0 (subtracting the first row from the others leaves
    // them unchanged), which keeps their rounding error relative to the element's own size.
    const Vec3 a = p1 - p0, b = p2 - p0, c = p3 - p0;
    const Vec3 bc = Cross(b, c), ca = Cross(c, a), ab = Cross(a, b);
    const double volume6 = Dot(a, bc); // = -D
    if (std::fabs(2.0 * volume6) < 0.001) return (p0 + p1 + p2 + p3) * 0.25;
    return p0 + (bc * LengthSquared(a) + ca * LengthSquared(b) + ab * LengthSquared(c)) / (2.0 * volume6);
}

Vec3 Circumcentre(const Mesh& mesh, const Tetrahedron& t) {
    const auto& vs = mesh.vertices;
    return Circumcentre(
        vs[static_cast<std::size_t>(t.v[0])].position, vs[static_cast<std::size_t>(t.v[1])].position,
        vs[static_cast<std::size_t>(t.v[2])].position, vs[static_cast<std::size_t>(t.v[3])].position);
}

void QualityTest(Mesh& mesh, ElementId e) {
    const Tetrahedron& t = mesh.elements[e];
    if (t.determinant > mesh.volumeBound) {
        QueueElement(mesh, e);
        return;
    }
    const auto& vs = mesh.vertices;
    const Vec3& p0 = vs[static_cast<std::size_t>(t.v[0])].position;
    const Vec3& p1 = vs[static_cast<std::size_t>(t.v[1])].position;
    const Vec3& p2 = vs[static_cast<std::size_t>(t.v[2])].position;
    const Vec3& p3 = vs[static_cast<std::size_t>(t.v[3])].position;
    const double shortest2 =
        std::min({LengthSquared(p1 - p0), LengthSquared(p2 - p0), LengthSquared(p3 - p0),
                  LengthSquared(p2 - p1), LengthSquared(p3 - p1), LengthSquared(p3 - p2)});
    const double radius = Length(p0 - Circumcentre(p0, p1, p2, p3));
    if (radius / std::sqrt(shortest2) > mesh.angleRatio) {
        QueueElement(mesh, e);
        return;
    }
    // Height of V3 over the plane V0 V1 V2: 6 x volume over twice the base area. A base without area
    // leaves no plane; such an element is flat and counts as height 0.
    const double base = Length(Cross(p1 - p0, p2 - p0));
    const double height = base > 0.0 ? t.determinant / base : 0.0;
    if (std::fabs(height) < 0.1) QueueElement(mesh, e);
}

} // namespace fw
