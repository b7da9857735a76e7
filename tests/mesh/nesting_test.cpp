// Painting of built devices whose structures nest, touch or are made of separate patches: the volume
// painted with each material against the exact volumes of the geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "support/meshbuild_devices.h"
#include "../script/script_fixture.h"
#include "mesh/mesh_build.h"
#include "mesh_check.h"

namespace fw {
namespace {

using bench::Box;
using testing::ScriptFixture;

// One CreatePatch call: the quadrilateral a, b, c, d.
std::string Quad(int material, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
    std::string s = "x = Array(4); y = Array(4); z = Array(4);\n";
    const Vec3 p[4] = {a, b, c, d};
    for (int i = 0; i < 4; ++i) {
        const std::string k = "[" + std::to_string(i) + "] = ";
        s += "x" + k + bench::Num(p[i].x) + "; y" + k + bench::Num(p[i].y) + "; z" + k + bench::Num(p[i].z) +
             ";\n";
    }
    return s + "CreatePatch(" + std::to_string(material) + ", x, y, z);\n";
}

// The faces of the cube of half-extent h about the origin, each a separate CreatePatch call; with
// leaveOut one face (+z) is missing.
std::string PatchCube(int material, double h, bool leaveOut) {
    auto v = [&](int i) { return Vec3{(i & 1) ? h : -h, (i & 2) ? h : -h, (i & 4) ? h : -h}; };
    std::string s = Quad(material, v(0), v(1), v(3), v(2)) + Quad(material, v(0), v(1), v(5), v(4)) +
                    Quad(material, v(0), v(2), v(6), v(4)) + Quad(material, v(1), v(3), v(7), v(5)) +
                    Quad(material, v(2), v(3), v(7), v(6));
    if (!leaveOut) s += Quad(material, v(4), v(5), v(7), v(6));
    return s;
}

double Cube(double h) {
    return 8 * h * h * h;
}

struct NestCase {
    const char* name;
    std::string structures;
    std::map<int, double> volumes; // material -> exact volume; the rest of the unit air box is material 0
};

// An iron block of 3 x 3 cells in four layers (0.1 thick at the bottom and top, 0.05 in between) with a
// closed pocket at its centre: a magnet fills the pocket's lower half, touching the iron below and on its
// four sides, and the upper half is air.
std::string ClosedPocket() {
    std::string s;
    const double zc[4] = {-0.1, -0.025, 0.025, 0.1}, zh[4] = {0.05, 0.025, 0.025, 0.05};
    for (int layer = 0; layer < 4; ++layer)
        for (int i = -1; i <= 1; ++i)
            for (int j = -1; j <= 1; ++j) {
                const bool centre = i == 0 && j == 0;
                if (centre && layer == 2) continue; // the air half of the pocket
                s += Box(centre && layer == 1 ? 2 : 1, 0.1 * i, 0.1 * j, zc[layer], 0.05, 0.05, zh[layer]);
            }
    return s;
}

TEST(Nesting, EveryElementTakesTheMaterialOfTheInnermostStructure) {
    const double block = 0.1 * 0.2 * 0.1; // one block of the U yoke
    const NestCase cases[] = {
        {"cube in cube",
         Box(1, 0, 0, 0, 0.2, 0.2, 0.2) + Box(2, 0, 0, 0, 0.1, 0.1, 0.1),
         {{1, Cube(0.2) - Cube(0.1)}, {2, Cube(0.1)}}},
        {"inner cube made first",
         Box(2, 0, 0, 0, 0.1, 0.1, 0.1) + Box(1, 0, 0, 0, 0.2, 0.2, 0.2),
         {{1, Cube(0.2) - Cube(0.1)}, {2, Cube(0.1)}}},
        {"cube in cube in cube",
         Box(1, 0, 0, 0, 0.3, 0.3, 0.3) + Box(2, 0, 0, 0, 0.2, 0.2, 0.2) + Box(3, 0, 0, 0, 0.1, 0.1, 0.1),
         {{1, Cube(0.3) - Cube(0.2)}, {2, Cube(0.2) - Cube(0.1)}, {3, Cube(0.1)}}},
        {"air cube in an iron cube",
         Box(1, 0, 0, 0, 0.2, 0.2, 0.2) + Box(0, 0.05, 0, 0, 0.1, 0.1, 0.1),
         {{1, Cube(0.2) - Cube(0.1)}}},
        {"same material nested",
         Box(1, 0, 0, 0, 0.2, 0.2, 0.2) + Box(1, 0, 0.02, 0, 0.1, 0.1, 0.1),
         {{1, Cube(0.2)}}},
        {"same material nested, inner made first",
         Box(1, 0, 0.02, 0, 0.1, 0.1, 0.1) + Box(1, 0, 0, 0, 0.2, 0.2, 0.2),
         {{1, Cube(0.2)}}},
        {"cylinder in a cube",
         Box(1, 0, 0, 0, 0.2, 0.2, 0.2) + "CreateCylinder(2, 0.1, 0.1, 12, 1);\n",
         {{1, Cube(0.2) - 0.2 * 6 * 0.01 * std::sin(2 * M_PI / 12)},
          {2, 0.2 * 6 * 0.01 * std::sin(2 * M_PI / 12)}}},
        {"iron in a magnet in an iron cube",
         Box(1, 0, 0, 0, 0.3, 0.3, 0.3) + Box(2, 0, 0, 0, 0.2, 0.2, 0.2) + Box(1, 0, 0, 0, 0.1, 0.1, 0.1),
         {{1, Cube(0.3) - Cube(0.2) + Cube(0.1)}, {2, Cube(0.2) - Cube(0.1)}}},
        // A U yoke of seven iron blocks sharing whole faces; the magnet sits in its pocket on the middle
        // block, its sides against the arms and its top face in air.
        {"magnet in a pocket",
         Box(1, -0.1, 0, -0.15, 0.05, 0.1, 0.05) + Box(1, 0, 0, -0.15, 0.05, 0.1, 0.05) +
             Box(1, 0.1, 0, -0.15, 0.05, 0.1, 0.05) + Box(1, -0.1, 0, -0.05, 0.05, 0.1, 0.05) +
             Box(1, 0.1, 0, -0.05, 0.05, 0.1, 0.05) + Box(1, -0.1, 0, 0.05, 0.05, 0.1, 0.05) +
             Box(1, 0.1, 0, 0.05, 0.05, 0.1, 0.05) + Box(2, 0, 0, -0.05, 0.05, 0.1, 0.05),
         {{1, 7 * block}, {2, block}}},
        {"magnet in a closed pocket", ClosedPocket(), {{1, 18 * 0.001 + 16 * 0.0005}, {2, 0.0005}}},
        {"cube of separate patches", PatchCube(2, 0.15, false), {{2, Cube(0.15)}}},
        {"magnet in a cube of separate patches",
         PatchCube(1, 0.2, false) + Box(2, 0, 0, 0, 0.1, 0.1, 0.1),
         {{1, Cube(0.2) - Cube(0.1)}, {2, Cube(0.1)}}},
    };
    for (const NestCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptFixture f;
        ASSERT_TRUE(f.run(buildDevices::Script({c.name, c.structures, c.volumes}, 2.0, 0.002)));
        EXPECT_TRUE(f.texts().empty()) << f.texts().front();
        FemMesh& mesh = *f.session.mesh;
        ASSERT_EQ(CountIncompletePatches(mesh), 0);
        ASSERT_EQ(test::CheckMesh(mesh), "");
        auto painted = test::PaintedVolumes(mesh);
        double structures = 0.0;
        for (const auto& [material, volume] : c.volumes) {
            EXPECT_NEAR(painted[material], volume, 1e-9) << "material " << material;
            structures += volume;
        }
        EXPECT_NEAR(painted[0], 1.0 - structures, 1e-9);
        for (const auto& [material, volume] : painted)
            EXPECT_TRUE(material == 0 || c.volumes.count(material)) << "stray material " << material;
    }
}

} // namespace
} // namespace fw
