// Meshes for the solver tests, made without the structure and build pipeline: a lone tetrahedron, the
// air box filled by Delaunay insertion of random points or of a tensor-product grid, painted by a
// function of the element centroid.
#pragma once

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "fem/element_fem.h"
#include "mesh/insertion.h"
#include "mesh/mesh.h"
#include "mesh/predicates.h"

namespace fw::test {

inline void EnsureExact() {
    static bool done = [] {
        InitExact();
        return true;
    }();
    (void)done;
}

// One element with the four corners (mesh units) in the given slot order; no BoundaryIDs.
inline ElementId SingleTetrahedron(Mesh& mesh, const std::array<Vec3, 4>& corners) {
    EnsureExact();
    VertexId v[4];
    for (int i = 0; i < 4; ++i) v[i] = AddVertex(mesh, corners[static_cast<std::size_t>(i)]);
    const FaceId f0 = AddFace(mesh, 0, v[1], v[2], v[3]), f1 = AddFace(mesh, 0, v[0], v[2], v[3]);
    const FaceId f2 = AddFace(mesh, 0, v[0], v[1], v[3]), f3 = AddFace(mesh, 0, v[0], v[1], v[2]);
    return AddElement(mesh, {v[0], v[1], v[2], v[3]}, {f0, f1, f2, f3});
}

inline bool InsertAt(Mesh& mesh, const Vec3& p) {
    if (!BuildCavity(mesh, p)) return false;
    return InsertPoint(mesh, p, {}, false) != kNull;
}

// The air box of half-extent `half` (script units) with `count` random interior points.
inline void RandomBoxMesh(Mesh& mesh, double half, int count, unsigned seed) {
    EnsureExact();
    mesh.meshSize = {half, half, half};
    mesh.volumeBound = 1e30;
    mesh.angleRatio = 1e30;
    BuildAirBox(mesh);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-0.98, 0.98);
    for (int i = 0; i < count; ++i)
        InsertAt(mesh, Vec3(u(rng), u(rng), u(rng)) * (half * MeshScale));
}

// The air box of half-extent `half` with the interior points of the tensor-product grid of the given
// coordinates (script units, ascending, the box sides excluded), each shifted by a tiny random amount so
// that no five points share a sphere. Element faces then follow the grid planes up to that shift.
inline void GridBoxMesh(Mesh& mesh, double half, const std::vector<double>& coords, unsigned seed = 7) {
    EnsureExact();
    mesh.meshSize = {half, half, half};
    mesh.volumeBound = 1e30;
    mesh.angleRatio = 1e30;
    BuildAirBox(mesh);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> jitter(-1e-7, 1e-7);
    std::vector<Vec3> points;
    for (double x : coords)
        for (double y : coords)
            for (double z : coords) points.push_back(Vec3(x, y, z));
    std::shuffle(points.begin(), points.end(), rng); // random order keeps the walks short
    for (const Vec3& p : points) {
        const Vec3 q(p.x * (1 + jitter(rng)), p.y * (1 + jitter(rng)), p.z * (1 + jitter(rng)));
        InsertAt(mesh, q * MeshScale);
    }
}

inline Vec3 Centroid(const Mesh& mesh, ElementId e) {
    const Tetrahedron& t = mesh.elements[e];
    Vec3 c;
    for (VertexId v : t.v) c += mesh.vertices[static_cast<std::size_t>(v)].position;
    return c * (0.25 / MeshScale);
}

// Region of every element from its centroid (script units), then the solver records.
inline void PaintByCentroid(Mesh& mesh, const std::function<int(const Vec3&)>& regionAt) {
    mesh.elements.forEach([&](ElementId e) { mesh.elements[e].region = regionAt(Centroid(mesh, e)); });
    CreateSolverRecords(mesh);
}

// Inside the axis-aligned cube of half-side a about the origin.
inline bool InCube(const Vec3& p, double a) {
    return std::fabs(p.x) < a && std::fabs(p.y) < a && std::fabs(p.z) < a;
}

} // namespace fw::test
