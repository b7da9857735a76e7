// QualityTest and Circumcentre.
#include "mesh/quality.h"

#include <algorithm>
#include <cmath>

namespace fw {

namespace {

// The circumcentre relative to p0, from the edge vectors a, b, c of p1, p2, p3 and their cross products.
// The determinants are taken relative to p0 (subtracting the first row from the others leaves them
// unchanged), which keeps their rounding error relative to the element's own size; volume6 = -D.
struct CentreParts {
    Vec3 a, b, c, bc, ca, ab;
    double volume6;
};

CentreParts Parts(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3) {
    CentreParts s;
    s.a = p1 - p0;
    s.b = p2 - p0;
    s.c = p3 - p0;
    s.bc = Cross(s.b, s.c);
    s.ca = Cross(s.c, s.a);
    s.ab = Cross(s.a, s.b);
    s.volume6 = Dot(s.a, s.bc);
    return s;
}

Vec3 CentreFrom(const CentreParts& s, const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3) {
    if (std::fabs(2.0 * s.volume6) < 0.001) return (p0 + p1 + p2 + p3) * 0.25;
    return p0 + (s.bc * LengthSquared(s.a) + s.ca * LengthSquared(s.b) + s.ab * LengthSquared(s.c)) /
                    (2.0 * s.volume6);
}

} // namespace

Vec3 Circumcentre(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3) {
    return CentreFrom(Parts(p0, p1, p2, p3), p0, p1, p2, p3);
}

Vec3 Circumcentre(const Mesh& mesh, const Tetrahedron& t) {
    return Circumcentre(VertexPosition(mesh, t.v[0]), VertexPosition(mesh, t.v[1]), VertexPosition(mesh, t.v[2]),
                        VertexPosition(mesh, t.v[3]));
}

void QualityTest(Mesh& mesh, ElementId e) {
    const Tetrahedron& t = mesh.elements[e];
    if (t.determinant > mesh.volumeBound) {
        QueueElement(mesh, e);
        return;
    }
    const Vec3& p0 = VertexPosition(mesh, t.v[0]);
    const Vec3& p1 = VertexPosition(mesh, t.v[1]);
    const Vec3& p2 = VertexPosition(mesh, t.v[2]);
    const Vec3& p3 = VertexPosition(mesh, t.v[3]);
    const CentreParts s = Parts(p0, p1, p2, p3);
    const double la = LengthSquared(s.a), lb = LengthSquared(s.b), lc = LengthSquared(s.c);
    double shortest2 = la < lb ? la : lb;
    shortest2 = lc < shortest2 ? lc : shortest2;
    const double l12 = LengthSquared(p2 - p1), l13 = LengthSquared(p3 - p1), l23 = LengthSquared(p3 - p2);
    shortest2 = l12 < shortest2 ? l12 : shortest2;
    shortest2 = l13 < shortest2 ? l13 : shortest2;
    shortest2 = l23 < shortest2 ? l23 : shortest2;
    // Rule 2, R / sqrt(L^2) > angleRatio, compared in squares (R^2 > angleRatio^2 L^2) so that neither a
    // root nor a quotient is taken: the centre is p0 + num / (2 volume6), so R^2 = |num|^2 / (2 volume6)^2.
    // (An edge of length 0 makes the ratio infinite.)
    const double twice = 2.0 * s.volume6;
    const double ratio2 = mesh.angleRatio * mesh.angleRatio;
    double radius2Scaled, scale2; // R^2 = radius2Scaled / scale2
    if (std::fabs(twice) < 0.001) {
        radius2Scaled = LengthSquared(p0 - (p0 + p1 + p2 + p3) * 0.25);
        scale2 = 1.0;
    } else {
        radius2Scaled = LengthSquared(s.bc * la + s.ca * lb + s.ab * lc);
        scale2 = twice * twice;
    }
    const bool tooLong = shortest2 == 0.0 ? radius2Scaled > 0.0 : radius2Scaled > ratio2 * shortest2 * scale2;
    if (tooLong) {
        QueueElement(mesh, e);
        return;
    }
    // Rule 3: the height of V3 over the plane V0 V1 V2 is 6 x volume over twice the base area |ab|, so
    // height < 0.1 is determinant^2 < 0.01 |ab|^2. A base without area leaves no plane; such an element is
    // flat and counts as height 0.
    const double base2 = LengthSquared(s.ab);
    if (base2 == 0.0 || t.determinant * t.determinant < 0.01 * base2) QueueElement(mesh, e);
}

} // namespace fw
