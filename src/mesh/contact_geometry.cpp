// Convex polygon clipping, in-plane intersection and difference, and the crossing test.
#include "mesh/contact_geometry.h"

#include <algorithm>
#include <cmath>

namespace fw::contact {

// Cuts convex polygons with planes and builds the other polygon operations on that. A vertex loop
// becomes a unit-normal plane, and its edges become outward side planes; clipping by all of these
// gives the intersection, while collecting what each one cuts off gives the difference. Because
// normals have unit length, tol is a plain distance throughout. A degenerate polygon gets the
// default plane, whose zero normal the convexity, coplanarity and crossing tests reject.
Vec3 AreaVector(const Polygon& p) {
    Vec3 n;
    const std::size_t k = p.size();
    for (std::size_t i = 0; i < k; ++i) {
        const Vec3& a = p[i];
        const Vec3& b = p[(i + 1) % k];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    return n;
}

// The area vector is twice as long as the area: a counter-clockwise unit square in xy gives (0, 0,
// 2), so 1.
double Area(const Polygon& p) {
    return 0.5 * Length(AreaVector(p));
}

Plane PlaneOf(const Polygon& p) {
    Plane plane;
    const Vec3 a = AreaVector(p);
    const double len = Length(a);
    if (!(len > 0.0) || p.empty()) return plane;
    plane.n = a / len;
    Vec3 c;
    for (const Vec3& x : p) c += x;
    c = c / static_cast<double>(p.size());
    // The plane passes through the vertex average, which spreads the error of a slightly warped
    // loop over its vertices.
    plane.d = Dot(plane.n, c);
    return plane;
}

bool IsConvex(const Polygon& p, double tol) {
    const Plane plane = PlaneOf(p);
    if (p.size() < 3 || LengthSquared(plane.n) == 0.0) return false;
    const std::size_t k = p.size();
    for (std::size_t i = 0; i < k; ++i) {
        const Vec3& a = p[i];
        const Vec3& b = p[(i + 1) % k];
        const Vec3& c = p[(i + 2) % k];
        // The turn at b, as a height of c over the line through a and b in the polygon's plane.
        const Vec3 e = b - a;
        const double len = Length(e);
        // An edge this short has no reliable direction to judge a turn by.
        if (!(len > tol)) continue;
        const Vec3 inward = Cross(plane.n, e / len);
        if (Dot(c - b, inward) < -tol) return false;
        if (std::fabs(plane.distance(a)) > tol) return false;
    }
    return true;
}

namespace {

void PushMerged(Polygon& out, const Vec3& x, double tol) {
    if (!out.empty() && Length(out.back() - x) <= tol) return;
    out.push_back(x);
}

void CloseMerged(Polygon& out, double tol) {
    while (out.size() > 1 && Length(out.back() - out.front()) <= tol) out.pop_back();
}

} // namespace

Polygon Clip(const Polygon& p, const Plane& plane, bool keepBelow, double tol) {
    Polygon out;
    const std::size_t k = p.size();
    if (k == 0) return out;
    const double sign = keepBelow ? 1.0 : -1.0;
    std::vector<double> s(k);
    // Flipping the sign for the upper side lets the rest treat negative as inside in both cases.
    for (std::size_t i = 0; i < k; ++i) s[i] = sign * plane.distance(p[i]);
    for (std::size_t i = 0; i < k; ++i) {
        const std::size_t j = (i + 1) % k;
        // Vertices within tol of the plane are kept whichever side is asked for, so both halves
        // share them.
        if (s[i] <= tol) PushMerged(out, p[i], tol);
        // An edge that passes from clearly inside to clearly outside, or back, is cut where it meets the plane.
        if ((s[i] < -tol && s[j] > tol) || (s[i] > tol && s[j] < -tol)) {
            // With s[i] = -1 and s[j] = 3, t = -1 / -4 = 0.25, a quarter of the way along.
            const double t = s[i] / (s[i] - s[j]);
            PushMerged(out, p[i] + (p[j] - p[i]) * t, tol);
        }
    }
    CloseMerged(out, tol);
    // Merging can leave a point or a segment; callers rely on an empty result to mean nothing
    // remains.
    if (out.size() < 3) out.clear();
    return out;
}

std::vector<Plane> EdgePlanes(const Polygon& q) {
    std::vector<Plane> planes;
    const Plane pq = PlaneOf(q);
    const std::size_t k = q.size();
    for (std::size_t i = 0; i < k; ++i) {
        const Vec3 e = q[(i + 1) % k] - q[i];
        const double len = Length(e);
        if (!(len > 0.0)) continue;
        Plane plane;
        plane.n = Cross(e / len, pq.n); // outward for a counter-clockwise polygon
        plane.d = Dot(plane.n, q[i]);
        planes.push_back(plane);
    }
    return planes;
}

Polygon ClipAll(Polygon p, const std::vector<Plane>& planes, double tol) {
    for (const Plane& plane : planes) {
        if (p.empty()) break;
        p = Clip(p, plane, true, tol);
    }
    return p;
}

// Each plane splits off what lies outside it and passes on only the rest, so pieces do not overlap
// beyond tol. A 4x4 square minus its central 2x2 gives areas 4, 3, 3 and 2, together 12.
std::vector<Polygon> Subtract(const Polygon& p, const std::vector<Plane>& planes, double tol, double minArea) {
    std::vector<Polygon> pieces;
    Polygon rest = p;
    for (const Plane& plane : planes) {
        if (rest.empty()) break;
        Polygon outside = Clip(rest, plane, false, tol);
        if (outside.size() >= 3 && Area(outside) > minArea) pieces.push_back(std::move(outside));
        rest = Clip(rest, plane, true, tol);
    }
    if (rest.empty() || Area(rest) <= minArea) {
        // Nothing of p lies inside: p is the one piece (the clipping may have cut it up for nothing).
        pieces.assign(1, p);
    }
    return pieces;
}

// Both directions are tested because a small polygon can lie near the other's plane while its own
// plane, extended, tilts away from the larger one.
bool Coplanar(const Polygon& a, const Plane& pa, const Polygon& b, const Plane& pb, double tol) {
    if (LengthSquared(pa.n) == 0.0 || LengthSquared(pb.n) == 0.0) return false;
    for (const Vec3& x : b)
        if (std::fabs(pa.distance(x)) > tol) return false;
    for (const Vec3& x : a)
        if (std::fabs(pb.distance(x)) > tol) return false;
    return true;
}

namespace {

// The interval, along the direction L, of the convex polygon's intersection with the plane; false when
// the polygon does not pass clearly through the plane.
bool SectionInterval(const Polygon& p, const Plane& plane, const Vec3& L, double tol, double& lo, double& hi) {
    const std::size_t k = p.size();
    bool below = false, above = false;
    for (const Vec3& x : p) {
        const double s = plane.distance(x);
        below = below || s < -tol;
        above = above || s > tol;
    }
    // Touching the plane, or lying within tol of it, does not count as passing through.
    if (!below || !above) return false;
    lo = INFINITY;
    hi = -INFINITY;
    auto take = [&](const Vec3& x) {
        const double t = Dot(L, x);
        lo = std::min(lo, t);
        hi = std::max(hi, t);
    };
    for (std::size_t i = 0; i < k; ++i) {
        const Vec3& a = p[i];
        const Vec3& b = p[(i + 1) % k];
        const double sa = plane.distance(a), sb = plane.distance(b);
        // On-plane vertices are taken directly; the edge test below needs both ends clear of the
        // plane, so it never divides by a tiny difference.
        if (std::fabs(sa) <= tol) take(a);
        if ((sa < -tol && sb > tol) || (sa > tol && sb < -tol)) take(a + (b - a) * (sa / (sa - sb)));
    }
    return lo <= hi;
}

} // namespace

bool InteriorsCross(const Polygon& a, const Plane& pa, const Polygon& b, const Plane& pb, double tol) {
    const Vec3 cross = Cross(pa.n, pb.n);
    const double len = Length(cross);
    // For unit normals this length is the sine of the angle between the planes; a zero normal also
    // fails here.
    if (!(len > 1e-9)) return false; // parallel planes never cross
    const Vec3 L = cross / len;
    double alo, ahi, blo, bhi;
    if (!SectionInterval(a, pb, L, tol, alo, ahi)) return false;
    if (!SectionInterval(b, pa, L, tol, blo, bhi)) return false;
    // Both sections lie on the planes' common line, so their positions along L compare directly.
    // Intervals [0, 2] and [1.5, 3] overlap by 0.5; sections that merely meet end to end give 0
    // and do not cross.
    return std::min(ahi, bhi) - std::max(alo, blo) > tol;
}

double SegmentDistance(const Vec3& a, const Vec3& b, const Vec3& x, double& t) {
    const Vec3 e = b - a;
    const double e2 = LengthSquared(e);
    // Clamping makes an end point the nearest one when x projects beyond the segment; a
    // zero-length segment gives t = 0, the distance to a.
    t = e2 > 0.0 ? std::clamp(Dot(x - a, e) / e2, 0.0, 1.0) : 0.0;
    return Length(a + e * t - x);
}

} // namespace fw::contact
