// Whole-mesh checks shared by the mesh tests: orientation, face-element links, the hull, the volume, and
// the empty-circumsphere property (every vertex against every element whose circumsphere may hold it).
#pragma once

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "mesh/mesh.h"
#include "mesh/predicates.h"
#include "mesh/quality.h"

namespace fw::test {

inline const Vec3& P(const Mesh& mesh, VertexId v) {
    return mesh.vertices[static_cast<std::size_t>(v)].position;
}

inline bool FaceHas(const MeshFace& f, VertexId v) {
    return f.v[0] == v || f.v[1] == v || f.v[2] == v;
}

// Returns "" when the mesh is consistent, else the first fault found. With strict, every element must
// have a positive determinant (no flat elements).
inline std::string CheckMesh(const Mesh& mesh, bool strict = true) {
    std::ostringstream err;
    const Vec3 half = mesh.meshSize * MeshScale;
    double volume6 = 0.0;
    bool bad = false;
    mesh.elements.forEach([&](ElementId e) {
        if (bad) return;
        const Tetrahedron& t = mesh.elements[e];
        const double o = Orient3d(P(mesh, t.v[1]), P(mesh, t.v[2]), P(mesh, t.v[3]), P(mesh, t.v[0]));
        // The stored determinant is the constructor's value: Orient3d(V1, V2, V3, V0), or, when it exchanged
        // V0 and V1, minus Orient3d of the order it was given.
        const double given = -Orient3d(P(mesh, t.v[0]), P(mesh, t.v[2]), P(mesh, t.v[3]), P(mesh, t.v[1]));
        if (o < 0.0 || (strict && o == 0.0) || (t.determinant != o && t.determinant != given)) {
            err << "element " << e << " orientation " << o << " determinant " << t.determinant;
            bad = true;
            return;
        }
        volume6 += t.determinant;
        for (int i = 0; i < 4; ++i) {
            if (!mesh.faces.alive(t.f[i])) {
                err << "element " << e << " face slot " << i << " is not a live face";
                bad = true;
                return;
            }
            const MeshFace& f = mesh.faces[t.f[i]];
            bool ok = !FaceHas(f, t.v[i]);
            for (int k = 0; k < 4; ++k)
                if (k != i) ok = ok && FaceHas(f, t.v[k]);
            const int links =
                (f.element[0] == e && f.localIndex[0] == i) + (f.element[1] == e && f.localIndex[1] == i);
            if (!ok || links != 1) {
                err << "element " << e << " face " << t.f[i] << " (slot " << i << ") is not linked correctly";
                bad = true;
                return;
            }
        }
    });
    if (bad) return err.str();
    std::int64_t faceSlots = 0;
    mesh.faces.forEach([&](FaceId fid) {
        if (bad) return;
        const MeshFace& f = mesh.faces[fid];
        const int n = (f.element[0] != kNull) + (f.element[1] != kNull);
        faceSlots += n;
        for (int s = 0; s < 2; ++s) {
            const ElementId e = f.element[s];
            if (e == kNull) continue;
            if (!mesh.elements.alive(e) || mesh.elements[e].f[f.localIndex[s]] != fid) {
                err << "face " << fid << " names element " << e << " that does not hold it";
                bad = true;
                return;
            }
        }
        if (n == 0) {
            err << "face " << fid << " has no element";
            bad = true;
        } else if (n == 1) {
            // A hull face lies on one side of the air box and carries that side's marker.
            const Vec3 a = P(mesh, f.v[0]), b = P(mesh, f.v[1]), c = P(mesh, f.v[2]);
            const int sideOf[6] = {1, 2, 3, 4, 5, 6};
            const bool onSide[6] = {a.z == half.z && b.z == half.z && c.z == half.z,
                                    a.x == -half.x && b.x == -half.x && c.x == -half.x,
                                    a.z == -half.z && b.z == -half.z && c.z == -half.z,
                                    a.x == half.x && b.x == half.x && c.x == half.x,
                                    a.y == half.y && b.y == half.y && c.y == half.y,
                                    a.y == -half.y && b.y == -half.y && c.y == -half.y};
            bool found = false;
            for (int k = 0; k < 6; ++k) found = found || (onSide[k] && f.marker == sideOf[k]);
            if (!found) {
                err << "hull face " << fid << " is not on the air-box side its marker " << f.marker
                    << " names";
                bad = true;
            }
        } else {
            // The two elements lie on opposite sides of the face.
            const Tetrahedron& t0 = mesh.elements[f.element[0]];
            const Tetrahedron& t1 = mesh.elements[f.element[1]];
            const Vec3 a = P(mesh, f.v[0]), b = P(mesh, f.v[1]), c = P(mesh, f.v[2]);
            const double s0 = Orient3d(a, b, c, P(mesh, t0.v[f.localIndex[0]]));
            const double s1 = Orient3d(a, b, c, P(mesh, t1.v[f.localIndex[1]]));
            if (!((s0 > 0 && s1 < 0) || (s0 < 0 && s1 > 0)) && strict) {
                err << "face " << fid << " has both elements on one side";
                bad = true;
            }
        }
    });
    if (bad) return err.str();
    if (faceSlots != 4 * static_cast<std::int64_t>(mesh.elements.size()))
        return "face-element links do not add up to four per element";
    const double box6 = 48.0 * half.x * half.y * half.z;
    if (std::fabs(volume6 - box6) > 1e-9 * box6) {
        err << "volume " << volume6 / 6 << " differs from the air box's " << box6 / 6;
        return err.str();
    }
    return "";
}

// Returns "" when no vertex lies strictly inside the circumsphere of any element, else the first fault.
inline std::string CheckDelaunay(const Mesh& mesh) {
    const Vec3 half = mesh.meshSize * MeshScale;
    const double n = std::max<double>(1.0, std::cbrt(static_cast<double>(mesh.vertices.size())));
    const double cell = 2.0 * std::max({half.x, half.y, half.z}) / n;
    auto key = [&](double x) { return static_cast<std::int64_t>(std::floor(x / cell)); };
    auto pack = [](std::int64_t x, std::int64_t y, std::int64_t z) {
        return ((x + (1 << 20)) << 42) | ((y + (1 << 20)) << 21) | (z + (1 << 20));
    };
    std::unordered_map<std::int64_t, std::vector<VertexId>> grid;
    for (std::size_t v = 0; v < mesh.vertices.size(); ++v) {
        const Vec3& p = mesh.vertices[v].position;
        grid[pack(key(p.x), key(p.y), key(p.z))].push_back(static_cast<VertexId>(v));
    }
    std::string fault;
    mesh.elements.forEach([&](ElementId e) {
        if (!fault.empty()) return;
        const Tetrahedron& t = mesh.elements[e];
        const Vec3 c = Circumcentre(P(mesh, t.v[0]), P(mesh, t.v[1]), P(mesh, t.v[2]), P(mesh, t.v[3]));
        const double r = Length(P(mesh, t.v[0]) - c) * (1 + 1e-6) + 1e-6;
        // Cells the sphere's bounding box covers, clipped to the air box (which holds every vertex).
        auto lo = [&](double x, double h) { return key(std::max(x - r, -h)); };
        auto hi = [&](double x, double h) { return key(std::min(x + r, h)); };
        for (std::int64_t x = lo(c.x, half.x); x <= hi(c.x, half.x); ++x)
            for (std::int64_t y = lo(c.y, half.y); y <= hi(c.y, half.y); ++y)
                for (std::int64_t z = lo(c.z, half.z); z <= hi(c.z, half.z); ++z) {
                    auto it = grid.find(pack(x, y, z));
                    if (it == grid.end()) continue;
                    for (VertexId v : it->second) {
                        if (v == t.v[0] || v == t.v[1] || v == t.v[2] || v == t.v[3]) continue;
                        // Orient3d(V0, V1, V2, V3) <= 0, so strictly inside is negative.
                        if (InSphere(P(mesh, t.v[0]), P(mesh, t.v[1]), P(mesh, t.v[2]), P(mesh, t.v[3]),
                                     P(mesh, v)) < 0.0) {
                            fault = "vertex " + std::to_string(v) +
                                    " lies inside the circumsphere of element " + std::to_string(e);
                            return;
                        }
                    }
                }
    });
    return fault;
}

// True when p lies in the closed element e.
inline bool ElementContains(const Mesh& mesh, ElementId e, const Vec3& p) {
    const Tetrahedron& t = mesh.elements[e];
    const Vec3 q[4] = {P(mesh, t.v[0]), P(mesh, t.v[1]), P(mesh, t.v[2]), P(mesh, t.v[3])};
    // Replacing any vertex by p keeps the orientation sign (>= 0) when p is inside.
    for (int i = 0; i < 4; ++i) {
        Vec3 r[4] = {q[0], q[1], q[2], q[3]};
        r[i] = p;
        if (Orient3d(r[1], r[2], r[3], r[0]) < 0.0) return false;
    }
    return true;
}

} // namespace fw::test
