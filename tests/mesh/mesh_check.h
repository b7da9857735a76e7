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

// ---- Checks of a built mesh: structure surfaces, painting and element quality ----

namespace fw::test {

// Area vector of a planar polygon (Newell): its length is the polygon's area.
inline Vec3 PolygonAreaVector(const std::vector<Vec3>& q) {
    Vec3 s;
    for (std::size_t i = 0; i < q.size(); ++i) s += Cross(q[i], q[(i + 1) % q.size()]);
    return s * 0.5;
}

// Returns "" when, for every Patch, the faces that carry its BoundaryID lie in its polygon and their
// areas add up to the polygon's area (relative tolerance tol), else the first fault.
inline std::string CheckStructureFaces(const Mesh& mesh, double tol = 1e-9) {
    std::unordered_map<int, std::vector<FaceId>> byMarker;
    mesh.faces.forEach([&](FaceId f) {
        if (mesh.faces[f].marker >= 7) byMarker[mesh.faces[f].marker].push_back(f);
    });
    for (const Patch& patch : mesh.patches) {
        std::vector<Vec3> q;
        for (VertexId v : patch.vertices) q.push_back(P(mesh, v));
        const Vec3 areaVector = PolygonAreaVector(q);
        const double area = Length(areaVector);
        if (area == 0.0) continue;
        const Vec3 n = areaVector / area;
        double covered = 0.0;
        for (FaceId f : byMarker[patch.id]) {
            const MeshFace& face = mesh.faces[f];
            const Vec3 a = P(mesh, face.v[0]), b = P(mesh, face.v[1]), c = P(mesh, face.v[2]);
            covered += 0.5 * Length(Cross(b - a, c - a));
            // The face's centroid lies in the polygon's plane and inside it (every edge turns the same way).
            const Vec3 g = (a + b + c) / 3.0;
            const double scale = std::sqrt(area);
            if (std::fabs(Dot(g - q[0], n)) > 1e-6 * scale)
                return "face off the plane of Patch " + std::to_string(patch.id);
            for (std::size_t i = 0; i < q.size(); ++i)
                if (Dot(Cross(q[(i + 1) % q.size()] - q[i], g - q[i]), n) < -1e-9 * area)
                    return "face outside Patch " + std::to_string(patch.id);
        }
        if (std::fabs(covered - area) > tol * area) {
            std::ostringstream err;
            err.precision(12);
            err << "Patch " << patch.id << " covered " << covered << " of its area " << area;
            return err.str();
        }
    }
    return "";
}

// The volume painted with each region, script units^3.
inline std::unordered_map<int, double> PaintedVolumes(const Mesh& mesh) {
    std::unordered_map<int, double> v;
    mesh.elements.forEach([&](ElementId e) {
        const Tetrahedron& t = mesh.elements[e];
        v[t.region] += t.determinant * 1.6666666666666665e-13;
    });
    return v;
}

struct QualityFigures {
    std::int64_t overBound = 0; // elements whose radius-edge ratio exceeds angleRatio
    std::int64_t exempt = 0;    // of these, those whose circumcentre lies outside the air box
    double maxRadiusEdge = 0.0; // over all elements
    double minDihedralDeg = 180.0;
};

inline double RadiusEdge(const Mesh& mesh, const Tetrahedron& t) {
    const Vec3 p[4] = {P(mesh, t.v[0]), P(mesh, t.v[1]), P(mesh, t.v[2]), P(mesh, t.v[3])};
    double shortest = INFINITY;
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) shortest = std::min(shortest, Length(p[i] - p[j]));
    return Length(p[0] - Circumcentre(p[0], p[1], p[2], p[3])) / shortest;
}

inline double MinDihedralDeg(const Vec3 p[4]) {
    static const int pairs[6][4] = {{0, 1, 2, 3}, {0, 2, 1, 3}, {0, 3, 1, 2},
                                    {1, 2, 0, 3}, {1, 3, 0, 2}, {2, 3, 0, 1}};
    double best = 180.0;
    for (const auto& q : pairs) {
        // Dihedral angle at edge (q0, q1) between the faces through q2 and q3.
        const Vec3 e = Normalised(p[q[1]] - p[q[0]]);
        Vec3 u = p[q[2]] - p[q[0]], w = p[q[3]] - p[q[0]];
        u = u - e * Dot(u, e);
        w = w - e * Dot(w, e);
        const double c = std::clamp(Dot(u, w) / (Length(u) * Length(w)), -1.0, 1.0);
        best = std::min(best, std::acos(c) * 180.0 / M_PI);
    }
    return best;
}

// Radius-edge ratios against the mesh's angleRatio; refinement leaves an element above the bound only
// when its circumcentre lies outside the air box (it is never inserted), so those are counted apart.
inline QualityFigures MeasureQuality(const Mesh& mesh) {
    QualityFigures q;
    const Vec3 half = mesh.meshSize * MeshScale;
    mesh.elements.forEach([&](ElementId e) {
        const Tetrahedron& t = mesh.elements[e];
        const Vec3 p[4] = {P(mesh, t.v[0]), P(mesh, t.v[1]), P(mesh, t.v[2]), P(mesh, t.v[3])};
        const double ratio = RadiusEdge(mesh, t);
        q.maxRadiusEdge = std::max(q.maxRadiusEdge, ratio);
        q.minDihedralDeg = std::min(q.minDihedralDeg, MinDihedralDeg(p));
        // The mesher's own test, in squares, decides in a near tie; a little slack keeps rounding out.
        if (ratio > mesh.angleRatio * (1 + 1e-9)) {
            ++q.overBound;
            const Vec3 c = Circumcentre(p[0], p[1], p[2], p[3]);
            if (std::fabs(c.x) > half.x || std::fabs(c.y) > half.y || std::fabs(c.z) > half.z) ++q.exempt;
        }
    });
    return q;
}

} // namespace fw::test
