// The device checker's own geometry: long double points, convex polytopes clipped by planes, the
// structure transform's rotation and the device description file. It shares nothing with src/mesh, so
// that the checker measures the mesher instead of repeating it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace devices {

using Real = long double;

struct P3 {
    Real x = 0, y = 0, z = 0;
};

inline P3 operator+(P3 a, P3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline P3 operator-(P3 a, P3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline P3 operator*(P3 a, Real s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline Real Dot(P3 a, P3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline P3 Cross(P3 a, P3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Real Norm(P3 a);

// The rotation of the structure transform (angles in radians, about x, then z, then y, as the
// script language defines it).
P3 RotateByAngles(P3 p, P3 angles);
// Local rotation, then translation, then global rotation; zero angles leave a point untouched.
P3 StructureTransform(P3 p, P3 translation, P3 globalRotation, P3 localRotation);

// A plane n.x = d with unit normal n; for a solid's face n points outwards.
struct Plane {
    P3 n;
    Real d = 0;
};

// A convex polytope as its face polygons (each an ordered loop of corners).
struct Polytope {
    std::vector<std::vector<P3>> faces;
};

Real Volume(const Polytope& poly);
// Keeps the part with n.x <= d.
Polytope Clip(const Polytope& poly, const Plane& plane);
Polytope Intersect(const Polytope& a, const std::vector<Plane>& planes);
// Newell's normal of a polygon, normalised; zero for a degenerate polygon.
P3 PolygonNormal(const std::vector<P3>& loop);

enum class Kind { Solid, Patch };

struct Structure {
    Kind kind = Kind::Solid;
    int material = 0;
    int line = 0;                        // the script line that created it
    std::string call;                    // the built-in's name, for messages
    std::vector<P3> vertices;            // solid: its corners; patch: its polygon in order
    std::vector<std::vector<int>> faces; // solid only
    // Derived by Prepare():
    std::vector<Plane> planes;     // solid: outward face planes; patch: its plane (one)
    std::vector<Plane> edgePlanes; // patch: in-plane edge half-spaces, outward
    Polytope polytope;             // solid only
    P3 lo, hi;                     // bounding box
    Real volume = 0;
};

struct Device {
    std::string name, deviceClass;
    P3 box;                            // air-box half-extents
    std::vector<Structure> structures; // in creation order
};

// Derives planes, bounding boxes and volumes; false (with a reason) for a degenerate structure.
bool Prepare(Device& device, std::string* error);
bool WriteDevice(const Device& device, std::FILE* out);
bool ReadDevice(const std::string& path, Device& device, std::string* error);

// Signed distance beyond a solid's surface: negative inside, positive outside (the largest face
// distance); for a patch, the distance from its plane.
Real SolidExcess(const Structure& s, P3 p);

} // namespace devices
