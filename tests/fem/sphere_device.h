// The magnetised sphere device of the soft-material tests: its surface as patches, its script, and the
// closed-form field of a sphere with remanence and recoil permeability in free space.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/vec3.h"
#include "host/host.h"

namespace fw::test {

// The surface of a sphere of the given radius: an icosahedron whose triangles are split in four `levels`
// times, the new corners pushed out to the sphere.
inline std::vector<std::array<Vec3, 3>> SphereTriangles(double radius, int levels) {
    const double t = (1 + std::sqrt(5.0)) / 2;
    std::vector<Vec3> v = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                           {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    std::vector<std::array<int, 3>> faces = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                             {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                             {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                             {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    for (Vec3& p : v) p = Normalised(p);
    for (int level = 0; level < levels; ++level) {
        std::map<std::pair<int, int>, int> middle;
        auto mid = [&](int a, int b) {
            const auto key = std::minmax(a, b);
            auto [it, fresh] = middle.try_emplace(key, static_cast<int>(v.size()));
            if (fresh)
                v.push_back(
                    Normalised((v[static_cast<std::size_t>(a)] + v[static_cast<std::size_t>(b)]) * 0.5));
            return it->second;
        };
        std::vector<std::array<int, 3>> next;
        for (const auto& [a, b, c] : faces) {
            const int ab = mid(a, b), bc = mid(b, c), ca = mid(c, a);
            next.insert(next.end(), {{a, ab, ca}, {b, bc, ab}, {c, ca, bc}, {ab, bc, ca}});
        }
        faces = std::move(next);
    }
    std::vector<std::array<Vec3, 3>> out;
    for (const auto& f : faces)
        out.push_back({v[static_cast<std::size_t>(f[0])] * radius, v[static_cast<std::size_t>(f[1])] * radius,
                       v[static_cast<std::size_t>(f[2])] * radius});
    return out;
}

// The device script: the sphere magnetised to 1 T along z with recoil permeability mu, in an air box of
// half-extent 1 (the box's image field is below 0.7 % at 3 radii), elements refined towards the origin;
// it ends with MeshBuild() and, when solve is set, MeshSolve().
inline std::string SphereScript(double mu, int levels, double volumeBound = 0.006,
                                double anisotropic = 0.00001, bool solve = true) {
    std::string s = Format("AddMaterial(\"Air\", 1, [0,0,0], [0,0,0], [0,0,0]);"
                           "AddMaterial(\"Magnet\", %g, [0,0,0], [0,0,1], [1,0,0]);"
                           "SetGlobal(\"MESH_SIZE\", [1,1,1]);"
                           "SetGlobal(\"MESH_VOLUME_BOUND\", %.10f);"
                           "SetGlobal(\"MESH_ANISOTROPIC_CONSTANT\", %.10f);"
                           "SetGlobal(\"MESH_ANISOTROPIC_POWER\", 5);"
                           "SetGlobal(\"MESH_ANGLE_RATIO\", 2);"
                           "x = Array(3); y = Array(3); z = Array(3);\n",
                           mu, volumeBound, anisotropic);
    for (const auto& tri : SphereTriangles(0.05, levels)) {
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 3; ++i)
                s += Format("%c[%d] = %.10f; ", "xyz"[c], i, tri[static_cast<std::size_t>(i)][c]);
        s += "CreatePatch(1, x, y, z);\n";
    }
    return s + (solve ? "MeshBuild(); MeshSolve();" : "MeshBuild();");
}

// Closed form: a sphere of radius a with remanence mu0 M along z and recoil permeability mu in free
// space. H = -grad(phi), phi_in = -H_in z, phi_out = D cos(theta) / r^2; continuity of phi and of B_r at
// r = a give H_in = -M / (mu + 2), so B_in = mu0 (mu H_in + M) = 2 mu0 M / (mu + 2), and outside the
// dipole of moment 3 V M / (mu + 2): B = mu0 M a^3 / (mu + 2) (3 (z . u) u - z) / r^3.
inline Vec3 SphereField(double a, double mu0M, double mu, const Vec3& x) {
    const double r = Length(x);
    if (r <= a) return {0, 0, 2 * mu0M / (mu + 2)};
    const Vec3 u = x / r;
    return (u * (3 * u.z) - Vec3(0, 0, 1)) * (mu0M * a * a * a / (mu + 2) / (r * r * r));
}

} // namespace fw::test
