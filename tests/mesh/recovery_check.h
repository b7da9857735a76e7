// The invariants a recovered mesh must meet, written once for the recovery and mesh-build tests: every
// Patch complete, the faces carrying a Patch's ID tiling exactly its polygon, no vertex encroaching on a
// structure segment (each mesh edge cut at the vertices on it), split vertices carrying exactly the IDs
// of their segment's ends, and a consistent, positively oriented mesh.
#pragma once

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/recovery.h"
#include "mesh_check.h"

namespace fw::test {

// The pieces of the mesh edge (a, b) between the vertices that lie on it, in order from a to b.
inline std::vector<VertexId> SegmentChain(const Mesh& mesh, VertexId a, VertexId b) {
    const Vec3 pa = P(mesh, a), d = P(mesh, b) - pa;
    const double L2 = LengthSquared(d);
    std::vector<std::pair<double, VertexId>> on;
    for (std::size_t v = 0; v < mesh.vertices.size(); ++v) {
        const auto id = static_cast<VertexId>(v);
        if (id == a || id == b || L2 == 0.0) continue;
        const Vec3 w = P(mesh, id) - pa;
        const double t = Dot(w, d) / L2;
        if (t <= 0.0 || t >= 1.0) continue;
        if (LengthSquared(w - d * t) <= 1e-12 * L2) on.push_back({t, id});
    }
    std::sort(on.begin(), on.end());
    std::vector<VertexId> chain{a};
    for (auto& [t, v] : on) chain.push_back(v);
    chain.push_back(b);
    return chain;
}

inline std::vector<int> Shared(const Mesh& mesh, VertexId a, VertexId b) {
    const auto& x = mesh.vertices[static_cast<std::size_t>(a)].boundaryIDs;
    const auto& y = mesh.vertices[static_cast<std::size_t>(b)].boundaryIDs;
    std::vector<int> out;
    std::set_intersection(x.begin(), x.end(), y.begin(), y.end(), std::back_inserter(out));
    return out;
}

// Area of a planar polygon.
inline double PolygonArea(const std::vector<Vec3>& Q) {
    Vec3 s;
    for (std::size_t i = 1; i + 1 < Q.size(); ++i) s += Cross(Q[i] - Q[0], Q[i + 1] - Q[0]);
    return 0.5 * Length(s);
}

// True when p lies in the plane of the convex polygon Q and inside it, within tol (mesh units).
inline bool InConvexPolygon(const std::vector<Vec3>& Q, const Vec3& p, double tol) {
    Vec3 n;
    for (std::size_t i = 1; i + 1 < Q.size(); ++i) n += Cross(Q[i] - Q[0], Q[i + 1] - Q[0]);
    n = Normalised(n);
    if (std::fabs(Dot(p - Q[0], n)) > tol) return false;
    for (std::size_t i = 0; i < Q.size(); ++i) {
        const Vec3 a = Q[i], b = Q[(i + 1) % Q.size()];
        const Vec3 inward = Normalised(Cross(n, b - a));
        if (Dot(p - a, inward) < -tol) return false;
    }
    return true;
}

// "" when the recovered mesh meets every invariant, else the first fault.
inline std::string CheckRecovery(Mesh& mesh) {
    std::ostringstream err;
    const std::string mesh_ = CheckMesh(mesh, true);
    if (!mesh_.empty()) return "mesh: " + mesh_;
    UpdatePatchCompleteness(mesh);
    for (const Patch& patch : mesh.patches)
        if (!patch.complete) return "patch " + std::to_string(patch.id) + " is incomplete";

    // Faces per marker: area sum and position.
    std::vector<double> area(static_cast<std::size_t>(mesh.lastBoundaryID) + 1, 0.0);
    std::string fault;
    mesh.faces.forEach([&](FaceId f) {
        const MeshFace& face = mesh.faces[f];
        if (face.marker < 7 || face.marker > mesh.lastBoundaryID || !fault.empty()) return;
        const Patch& patch = mesh.patches[static_cast<std::size_t>(face.marker - 7)];
        std::vector<Vec3> Q;
        for (VertexId v : patch.vertices) Q.push_back(P(mesh, v));
        const double tol = 1e-6 * std::sqrt(PolygonArea(Q)) + 1e-6;
        for (VertexId v : face.v)
            if (!InConvexPolygon(Q, P(mesh, v), tol)) {
                fault = "face " + std::to_string(f) + " of patch " + std::to_string(face.marker) +
                        " lies outside its polygon";
                return;
            }
        // Seen from the side the polygon's normal points to, each point of the polygon is covered once. An
        // element on that side that is flat against the face (a sliver whose four corners all lie on the
        // polygon, as rounding leaves them where a turned polygon's corners are not exactly coplanar)
        // repeats the cover of the faces on its other side, so the faces it lies above do not count.
        Vec3 n;
        for (std::size_t i = 1; i + 1 < Q.size(); ++i) n += Cross(Q[i] - Q[0], Q[i + 1] - Q[0]);
        n = Normalised(n);
        double above = -1e300;
        for (int s = 0; s < 2; ++s) {
            const ElementId e = face.element[s];
            if (e == kNull) continue;
            const Tetrahedron& t = mesh.elements[e];
            above = std::max(above, Dot(P(mesh, t.v[face.localIndex[s]]) - P(mesh, face.v[0]), n));
        }
        if (std::fabs(above) < 0.1) return;
        area[static_cast<std::size_t>(face.marker)] +=
            0.5 *
            Length(Cross(P(mesh, face.v[1]) - P(mesh, face.v[0]), P(mesh, face.v[2]) - P(mesh, face.v[0])));
    });
    if (!fault.empty()) return fault;
    for (const Patch& patch : mesh.patches) {
        std::vector<Vec3> Q;
        for (VertexId v : patch.vertices) Q.push_back(P(mesh, v));
        const double want = PolygonArea(Q), got = area[static_cast<std::size_t>(patch.id)];
        if (std::fabs(got - want) > 1e-6 * want) {
            err << "faces of patch " << patch.id << " cover " << got << " of its area " << want;
            return err.str();
        }
    }

    // Segments: each mesh edge cut at the vertices on it.
    for (const MeshEdge& e : mesh.edges) {
        const std::vector<int> ids = Shared(mesh, e.a, e.b);
        const std::vector<VertexId> chain = SegmentChain(mesh, e.a, e.b);
        for (std::size_t k = 1; k + 1 < chain.size(); ++k)
            if (mesh.vertices[static_cast<std::size_t>(chain[k])].boundaryIDs != ids) {
                err << "split vertex " << chain[k] << " of edge " << e.a << "-" << e.b
                    << " does not carry exactly the IDs its ends share";
                return err.str();
            }
        for (std::size_t k = 0; k + 1 < chain.size(); ++k) {
            const Vec3 a = P(mesh, chain[k]), b = P(mesh, chain[k + 1]);
            for (std::size_t v = 0; v < mesh.vertices.size(); ++v) {
                const auto id = static_cast<VertexId>(v);
                if (id == chain[k] || id == chain[k + 1]) continue;
                if (Dot(a - P(mesh, id), b - P(mesh, id)) <= 0.0) {
                    err << "vertex " << id << " encroaches on segment " << chain[k] << "-" << chain[k + 1];
                    return err.str();
                }
            }
        }
    }
    return "";
}

} // namespace fw::test
