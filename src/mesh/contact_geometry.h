// Planar convex polygon geometry for resolving structure contacts: normals and planes, clipping by a
// plane, the intersection and difference of convex polygons in one plane, and the crossing test of two
// polygons in space. Every test works with an absolute tolerance (mesh units): points closer than it to a
// plane or line count as lying on it, which is what makes faces that a transform left a rounding error apart
// count as touching.
#pragma once

#include <vector>

#include "common/vec3.h"

namespace fw::contact {

using Polygon = std::vector<Vec3>;

// Twice the vector area (Newell's method): its direction is the normal for a counter-clockwise order.
Vec3 AreaVector(const Polygon& p);
double Area(const Polygon& p);

struct Plane {
    Vec3 n;       // unit normal
    double d = 0; // n . x = d on the plane
    double distance(const Vec3& x) const { return Dot(n, x) - d; }
};
// The plane of the polygon (its Newell normal through its centroid); n is zero for a degenerate polygon.
Plane PlaneOf(const Polygon& p);

// True when every corner is convex (or straight) about the polygon's own normal and the polygon is not
// degenerate.
bool IsConvex(const Polygon& p, double tol);

// The part of the polygon on the side n . x - d <= tol (keepBelow) or >= -tol (otherwise) of the plane;
// corners within tol of the plane are kept on both sides. Consecutive corners closer than tol are merged.
Polygon Clip(const Polygon& p, const Plane& plane, bool keepBelow, double tol);

// The planes through the edges of a convex polygon, perpendicular to it, with normals pointing out.
std::vector<Plane> EdgePlanes(const Polygon& q);

// A convex polygon clipped by a set of planes (kept below each).
Polygon ClipAll(Polygon p, const std::vector<Plane>& planes, double tol);

// The part of a convex polygon p outside the convex region below every plane, as convex pieces (empty
// when p lies inside). minArea drops slivers of rounding.
std::vector<Polygon> Subtract(const Polygon& p, const std::vector<Plane>& planes, double tol, double minArea);

// True when the two planar polygons lie in one plane (within tol), facing either way.
bool Coplanar(const Polygon& a, const Plane& pa, const Polygon& b, const Plane& pb, double tol);

// True when the interiors of two convex polygons in different planes cross: their intersection is a
// segment that passes through the inside of both (not only along an edge or a corner of either).
bool InteriorsCross(const Polygon& a, const Plane& pa, const Polygon& b, const Plane& pb, double tol);

// Distance from x to the segment [a, b] and the parameter t of the nearest point.
double SegmentDistance(const Vec3& a, const Vec3& b, const Vec3& x, double& t);

} // namespace fw::contact
