// The bounds of the mesh build: the element-count estimate against built meshes, the memory check that
// refuses a mesh too large to build, and devices whose recovery or refinement would not end, which now
// stop at a bound with one line naming the Patch and the structure call.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "../../bench/meshbuild/devices.h"
#include "../script/script_fixture.h"
#include "mesh/mesh_bounds.h"
#include "mesh/mesh_build.h"
#include "mesh_check.h"

namespace fw {
namespace {

using bench::Box;
using testing::ScriptFixture;

double BreakFractionOf(const ScriptFixture& f, int material) {
    const Material* m = f.session.solver->materials.at(material);
    return m ? m->breakFraction : 1.0;
}

TEST(BuildEstimate, BuiltElementCountsAreWithinAFactorOfThreeOfTheEstimate) {
    struct Case {
        std::string name, options, structures;
        double volumeBound;
    };
    std::vector<Case> cases;
    for (const auto& d : buildDevices::All()) cases.push_back({d.name, "", d.structures, 0.0005});
    const std::string box = Box(1, 0, 0, 0, 0.1, 0.1, 0.1);
    cases.push_back(
        {"cube in cube", "", Box(1, 0, 0, 0, 0.2, 0.2, 0.2) + Box(2, 0, 0, 0, 0.1, 0.1, 0.1), 0.001});
    cases.push_back(
        {"anisotropic, power 3",
         "SetGlobal(\"MESH_ANISOTROPIC_CONSTANT\", 0.01);\nSetGlobal(\"MESH_ANISOTROPIC_POWER\", 3);\n", box,
         0.001});
    cases.push_back(
        {"anisotropic, power 1",
         "SetGlobal(\"MESH_ANISOTROPIC_CONSTANT\", 0.05);\nSetGlobal(\"MESH_ANISOTROPIC_POWER\", 1);\n", box,
         0.001});
    // Material 4 refines to a tenth of the bound.
    cases.push_back({"break fraction 0.1", "AddMaterial(\"Fine\", 1, [0,0,0], [0,0,0], [1,1,1], 0.1, 0);\n",
                     Box(4, 0, 0, 0, 0.15, 0.15, 0.15), 0.001});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptFixture f;
        std::string script = buildDevices::Script({c.name, c.structures, {}}, 2.0, c.volumeBound);
        script.insert(script.find("SetGlobal(\"MESH_SIZE\""), c.options);
        ASSERT_TRUE(f.run(script));
        ASSERT_TRUE(f.texts().empty()) << f.texts().front();
        const Mesh& mesh = *f.session.mesh;
        const double estimate =
            EstimateElementCount(mesh, [&](int material) { return BreakFractionOf(f, material); });
        const double built = mesh.elements.size();
        std::printf("[ %s: estimate %.0f, built %.0f ]\n", c.name.c_str(), estimate, built);
        EXPECT_GT(built, estimate / 3);
        EXPECT_LT(built, estimate * 3);
        EXPECT_FALSE(mesh.growthStopped);
    }
}

// A volume bound that would need more memory than there is stops the build before it grows, with the
// estimate and the option to change in the message; the run ends as a failed build.
TEST(BuildEstimate, AMeshTooLargeForTheMemoryIsRefusedBeforeItIsBuilt) {
    ScriptFixture f;
    const std::string script = buildDevices::Script(buildDevices::All()[0], 2.0, 1e-12);
    ASSERT_TRUE(f.run(script + "Print(\"after\");\n"));
    const std::vector<std::string> texts = f.texts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0].rfind("Mesh generation: the mesh would have about ", 0), 0u) << texts[0];
    EXPECT_NE(texts[0].find("raise MESH_VOLUME_BOUND"), std::string::npos) << texts[0];
    EXPECT_EQ(texts[1], "COM: Error\n" + std::string(kMeshFailedText));
    EXPECT_TRUE(f.lines().empty());
    EXPECT_LT(f.session.mesh->elements.size(), 10000);
    EXPECT_TRUE(f.runner.lastRunTerminated);
}

// Devices whose build did not end: each now ends with one line for the bound it hit, naming the Patch and
// the call that made it, and a short output list; it is painted after the bound, and since it was left
// with incomplete Patches the mesh is then refused (MeshBuild fails), never handed on as sound.
TEST(BuildBounds, RunawayDevicesStopAtABoundWithOneLineNamingThePatch) {
    struct Case {
        const char* name;
        std::string structures;
        const char* bound; // the start of the bound's line
    };
    // A disc of air 92 times wider than it is thick, off the centre, beside a block: the refinement between
    // its faces does not end, and one face is left incomplete.
    const std::string thinDisc =
        "AddMaterial(\"Air\", 1, [0,0,0], [0,0,0], [0,0,0]);\n"
        "SetGlobal(\"MESH_SIZE\", [0.05,0.05,0.05]);\nSetGlobal(\"MESH_VOLUME_BOUND\", 0.0000004);\n"
        "SetGlobal(\"MESH_ANGLE_RATIO\", 2);\n"
        "SetTransform([0.0026068265,0.0043071645,0.0242532933], [0,0,0], [0,0,0]);\n"
        "CreateCylinder(1, 0.0292165872, 0.0003160043, 8, 1);\n"
        "SetTransform([0,0,0], [0,0,0], [0,0,0]);\n" +
        Box(1, 0.0017077, 0.0098003, -0.0073898, 0.0028013, 0.0032991, 0.0035075) + "MeshBuild();\n";
    const Case cases[] = {
        {"thin disc", thinDisc, "Mesh --> Warning: Refinement ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptFixture f;
        ASSERT_TRUE(f.run(c.structures + "Print(\"after\");\n"));
        const std::vector<std::string> lines = f.lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back(), "> (data):after"); // the build failed: the script stops there
        EXPECT_LT(lines.size(), 30u);
        const std::vector<std::string> texts = f.texts();
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts[0].rfind("Mesh generation: the mesh stopped at its bound of ", 0), 0u) << texts[0];
        EXPECT_NE(texts[0].find(" incomplete Patches"), std::string::npos) << texts[0];
        int bounds = 0;
        for (const std::string& l : lines) {
            if (l.find("stopped at its bound") == std::string::npos) continue;
            ++bounds;
            EXPECT_EQ(l.rfind(c.bound, 0), 0u) << l;
            // The Patch's structure is named by its call's position in the script.
            if (l.find(", at Patch ") != std::string::npos) {
                EXPECT_NE(l.find(":"), std::string::npos) << l;
            }
        }
        EXPECT_EQ(bounds, 1);
        EXPECT_TRUE(f.runner.meshBuilt);
        EXPECT_TRUE(f.session.mesh->failed);
        EXPECT_FALSE(f.session.mesh->paintingStale); // painted after the bound
        EXPECT_EQ(test::CheckMesh(*f.session.mesh, false), "");
    }
}

// Five faces of a cube made of separate patches: every rim side belongs to one patch only. The patches are
// recovered (their free sides split as the recovery needs), the build ends well inside its bound, and,
// open on one side, the patches enclose nothing: inside and out are one air region.
TEST(BuildBounds, AnOpenBoxOfPatchesIsRecoveredAndEnclosesNothing) {
    std::string openBox;
    const double h = 0.15;
    auto v = [&](int i) { return bench::Vec((i & 1) ? h : -h, (i & 2) ? h : -h, (i & 4) ? h : -h); };
    const int faces[5][4] = {{0, 1, 3, 2}, {0, 1, 5, 4}, {0, 2, 6, 4}, {1, 3, 7, 5}, {2, 3, 7, 6}};
    for (const auto& q : faces) {
        openBox += "x = Array(4); y = Array(4); z = Array(4);\n";
        for (int k = 0; k < 4; ++k) {
            const std::string p = v(q[k]); // "[x,y,z]"
            openBox += "p = " + p + "; x[" + std::to_string(k) + "] = p[0]; y[" + std::to_string(k) +
                       "] = p[1]; z[" + std::to_string(k) + "] = p[2];\n";
        }
        openBox += "CreatePatch(2, x, y, z);\n";
    }
    ScriptFixture f;
    ASSERT_TRUE(f.run(buildDevices::Script({"open box", openBox, {}}, 2.0, 0.001) + "Print(MeshCheck());\n"));
    EXPECT_EQ(f.lines().back(), "> (float):0.0000");
    EXPECT_TRUE(f.texts().empty());
    const Mesh& mesh = *f.session.mesh;
    EXPECT_FALSE(mesh.failed);
    EXPECT_FALSE(mesh.growthStopped);
    EXPECT_EQ(test::CheckMesh(mesh, false), "");
    const auto painted = test::PaintedVolumes(mesh);
    EXPECT_EQ(painted.size(), 1u);
    EXPECT_NEAR(painted.count(0) ? painted.at(0) : 0.0, 1.0, 1e-9);
}

} // namespace
} // namespace fw
