// Meshes for the solver tests and bench_fem, made without the structure and build pipeline: a lone
// tetrahedron, the air box filled by Delaunay insertion of random points, or a structured air box whose
// element faces follow the planes of a tensor-product grid; painted by a function of the element centroid.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <unordered_map>
#include <vector>

#include "fem/element_fem.h"
#include "fem/fem_mesh.h"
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
inline ElementId SingleTetrahedron(FemMesh& mesh, const std::array<Vec3, 4>& corners) {
    EnsureExact();
    VertexId v[4];
    for (int i = 0; i < 4; ++i) v[i] = AddVertex(mesh, corners[static_cast<std::size_t>(i)]);
    const FaceId f0 = AddFace(mesh, 0, v[1], v[2], v[3]), f1 = AddFace(mesh, 0, v[0], v[2], v[3]);
    const FaceId f2 = AddFace(mesh, 0, v[0], v[1], v[3]), f3 = AddFace(mesh, 0, v[0], v[1], v[2]);
    return AddElement(mesh, {v[0], v[1], v[2], v[3]}, {f0, f1, f2, f3});
}

inline bool InsertAt(FemMesh& mesh, const Vec3& p) {
    if (!BuildCavity(mesh, p)) return false;
    return InsertPoint(mesh, p, {}, false) != kNull;
}

// The air box of half-extent `half` (script units) with `count` random interior points.
inline void RandomBoxMesh(FemMesh& mesh, double half, int count, unsigned seed) {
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

// The air box given by the tensor-product grid of the coordinates (script units, ascending, from -half to
// half on each axis), every grid cell split into the six tetrahedra around its main diagonal, so that
// element faces follow the grid planes. The vertices on the box sides carry their side's BoundaryIDs.
inline void StructuredBoxMesh(FemMesh& mesh, const std::vector<double>& xs, const std::vector<double>& ys,
                              const std::vector<double>& zs) {
    EnsureExact();
    mesh.meshSize = {xs.back(), ys.back(), zs.back()};
    mesh.volumeBound = 1e300;
    mesh.angleRatio = 1e300;
    const std::size_t nx = xs.size(), ny = ys.size(), nz = zs.size();
    auto id = [&](std::size_t i, std::size_t j, std::size_t k) { return static_cast<VertexId>((i * ny + j) * nz + k); };
    for (std::size_t i = 0; i < nx; ++i)
        for (std::size_t j = 0; j < ny; ++j)
            for (std::size_t k = 0; k < nz; ++k) {
                std::vector<int> sides;
                if (k == nz - 1) sides.push_back(1);
                if (i == 0) sides.push_back(2);
                if (k == 0) sides.push_back(3);
                if (i == nx - 1) sides.push_back(4);
                if (j == ny - 1) sides.push_back(5);
                if (j == 0) sides.push_back(6);
                AddVertex(mesh, Vec3(xs[i], ys[j], zs[k]) * MeshScale, sides);
            }
    std::unordered_map<std::uint64_t, FaceId> faces;
    auto face = [&](VertexId a, VertexId b, VertexId c) {
        VertexId s3[3] = {a, b, c};
        std::sort(s3, s3 + 3);
        const std::uint64_t key = (static_cast<std::uint64_t>(s3[0]) * 0x200000u + static_cast<std::uint64_t>(s3[1])) * 0x200000u +
                                  static_cast<std::uint64_t>(s3[2]);
        auto [it, fresh] = faces.try_emplace(key, kNull);
        if (fresh) it->second = AddFace(mesh, 0, a, b, c);
        return it->second;
    };
    static constexpr int kPerm[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (std::size_t i = 0; i + 1 < nx; ++i)
        for (std::size_t j = 0; j + 1 < ny; ++j)
            for (std::size_t k = 0; k + 1 < nz; ++k)
                for (const auto& perm : kPerm) {
                    std::size_t c[3] = {i, j, k};
                    VertexId v[4];
                    v[0] = id(c[0], c[1], c[2]);
                    for (int s = 0; s < 3; ++s) {
                        ++c[perm[s]];
                        v[s + 1] = id(c[0], c[1], c[2]);
                    }
                    AddElement(mesh, {v[0], v[1], v[2], v[3]},
                               {face(v[1], v[2], v[3]), face(v[0], v[2], v[3]), face(v[0], v[1], v[3]),
                                face(v[0], v[1], v[2])});
                }
}

// The coordinates of a grid line from -half to half: spacing h on [-inner, inner] (inner a multiple of
// h), then spacings growing by `growth`, the last one stretched or cut to end at the box side.
inline std::vector<double> GradedCoordinates(double half, double inner, double h, double growth = 1.25) {
    std::vector<double> c;
    const int k = static_cast<int>(std::lround(inner / h));
    for (int i = -k; i <= k; ++i) c.push_back(i * h);
    double x = inner, step = h;
    for (;;) {
        step *= growth;
        if (x + 1.5 * step > half) break;
        x += step;
        c.push_back(x);
        c.insert(c.begin(), -x);
    }
    c.push_back(half);
    c.insert(c.begin(), -half);
    return c;
}

inline Vec3 Centroid(const FemMesh& mesh, ElementId e) {
    const Tetrahedron& t = mesh.elements[e];
    Vec3 c;
    for (VertexId v : t.v) c += mesh.vertices[static_cast<std::size_t>(v)].position;
    return c * (0.25 / MeshScale);
}

// Region of every element from its centroid (script units), then the solver records.
inline void PaintByCentroid(FemMesh& mesh, const std::function<int(const Vec3&)>& regionAt) {
    mesh.elements.forEach([&](ElementId e) { mesh.elements[e].region = regionAt(Centroid(mesh, e)); });
    CreateSolverRecords(mesh);
}

// Inside the axis-aligned cube of half-side a about the origin.
inline bool InCube(const Vec3& p, double a) {
    return std::fabs(p.x) < a && std::fabs(p.y) < a && std::fabs(p.z) < a;
}

} // namespace fw::test

namespace fw::test {

// The finite-element field at X (script units) as the field queries read it: the nodal values of the
// element holding X, weighted by the barycentric coordinates. Zero outside the mesh.
inline Vec3 FieldAt(const FemMesh& mesh, const Vec3& X) {
    const Vec3 P = X * MeshScale;
    const ElementId e = LocatePoint(mesh, P);
    if (e == kNull) return {};
    const ElementFem* r = SolverRecordOf(mesh, e);
    if (!r) return {};
    const double det = mesh.elements[e].determinant;
    Vec3 B;
    for (int k = 0; k < 4; ++k) {
        const double lambda = (ConstantOf(*r, k) + Dot(GradientOf(*r, k), P)) / det;
        const VertexId v = mesh.elements[e].v[r->vertexSlots[static_cast<std::size_t>(k)]];
        B += mesh.vertices[static_cast<std::size_t>(v)].nodalValue * lambda;
    }
    return B;
}

} // namespace fw::test
