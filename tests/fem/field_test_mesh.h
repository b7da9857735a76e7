// A small Delaunay mesh for the field-query tests: the air box with random points inserted, and helpers
// to set vertex values, paint elements and measure them independently of the code under test.
#pragma once

#include <random>
#include <unordered_map>

#include "fem/element_fem.h"
#include "fem/fem_mesh.h"
#include "mesh/insertion.h"
#include "mesh/mesh.h"
#include "mesh/predicates.h"

namespace fw::testutil {

struct FieldMesh {
    FemMesh mesh;

    // The air box of half-extent 0.05 script units with `points` random points inserted.
    explicit FieldMesh(int points, Reporter reporter = {}, unsigned seed = 3) : mesh(reporter) {
        Fill(mesh, points, seed);
    }
    static double halfExtent() { return 0.05; }

    // Builds that mesh in an empty Mesh (a Session's, say).
    static void Fill(FemMesh& mesh, int points, unsigned seed = 3) {
        static const bool exact = (InitExact(), true);
        (void)exact;
        mesh.meshSize = {halfExtent(), halfExtent(), halfExtent()};
        mesh.volumeBound = 1e30;
        mesh.angleRatio = 1e30;
        BuildAirBox(mesh);
        std::mt19937_64 rng(seed);
        const double X = halfExtent() * MeshScale * 0.98;
        std::uniform_real_distribution<double> u(-X, X);
        for (int i = 0; i < points; ++i) {
            const Vec3 p{u(rng), u(rng), u(rng)};
            if (BuildCavity(mesh, p)) InsertPoint(mesh, p, {}, false);
        }
    }

    // Nodal values from a function of the vertex position (mesh units).
    template <class F> void setNodalValues(F&& f) {
        for (MeshVertex& v : mesh.vertices) v.nodalValue = f(v.position);
    }
    // What painting leaves: a solver record that names the material of the element's region.
    void paint(ElementId e, int region) { Paint(mesh, e, region); }
    static void Paint(FemMesh& mesh, ElementId e, int region) {
        mesh.elements[e].region = region;
        CreateElementFem(mesh, e);
        AssignElementMaterial(mesh, e, region);
    }

    Vec3 corner(ElementId e, int k) const {
        return mesh.vertices[static_cast<std::size_t>(mesh.elements[e].v[k])].position;
    }
    // Centroid in script units.
    Vec3 centroid(ElementId e) const {
        return (corner(e, 0) + corner(e, 1) + corner(e, 2) + corner(e, 3)) * (0.25 / MeshScale);
    }
    // Volume in script units^3, from the corners' triple product.
    double volume(ElementId e) const {
        const Vec3 a = corner(e, 1) - corner(e, 0), b = corner(e, 2) - corner(e, 0),
                   c = corner(e, 3) - corner(e, 0);
        return std::fabs(Dot(a, Cross(b, c))) / 6.0 * 1e-12;
    }
    // Exact containment: replacing any corner by p keeps a non-negative orientation.
    bool contains(ElementId e, const Vec3& p) const {
        const Vec3 q[4] = {corner(e, 0), corner(e, 1), corner(e, 2), corner(e, 3)};
        for (int i = 0; i < 4; ++i) {
            Vec3 r[4] = {q[0], q[1], q[2], q[3]};
            r[i] = p;
            if (Orient3d(r[1], r[2], r[3], r[0]) < 0.0) return false;
        }
        return true;
    }
    // The element whose record t is.
    ElementId elementOf(const Tetrahedron& t) const {
        ElementId found = kNull;
        mesh.elements.forEach([&](ElementId e) {
            if (&mesh.elements[e] == &t) found = e;
        });
        return found;
    }
};

} // namespace fw::testutil
