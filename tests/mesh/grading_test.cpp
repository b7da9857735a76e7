// MESH_GRADING and MESH_MIN_DIHEDRAL: refused values, where grading puts the small elements, the
// element-count estimate under grading, and the dihedral bound on built devices with the mesh checker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <regex>

#include "../../bench/meshbuild/devices.h"
#include "../script/script_fixture.h"
#include "mesh/mesh_bounds.h"
#include "mesh/mesh_build.h"
#include "mesh_check.h"

namespace fw {
namespace {

using testing::ScriptFixture;

TEST(MeshQualityOptions, ValuesThatCannotMakeAMeshAreRefusedByName) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const char* grading =
        "Mesh generation: MESH_GRADING needs [size, rate, 0]: the element edge length at the "
        "structures (script units, above 0) and the growth rate away from them (1 or more)";
    const char* dihedral =
        "Mesh generation: MESH_MIN_DIHEDRAL must be an angle from 0 to 30 degrees (0: no bound)";
    struct Row {
        Vec3 grading;
        double minDihedral;
        const char* error; // empty: accepted
    };
    const Row rows[] = {
        {{0, 0, 0}, 0, ""},
        {{0.002, 1.3, 0}, 0, ""},
        {{0.002, 1, 0}, 15, ""},
        {{0.002, 1.3, 0}, 30, ""},
        {{0.002, 0, 0}, 0, grading}, // a number given where a vector belongs
        {{0, 1.3, 0}, 0, grading},
        {{-0.002, 1.3, 0}, 0, grading},
        {{0.002, 0.9, 0}, 0, grading},
        {{0.002, 1.3, 1}, 0, grading},
        {{nan, 1.3, 0}, 0, grading},
        {{0.002, INFINITY, 0}, 0, grading},
        {{0, 0, 0}, -1, dihedral},
        {{0, 0, 0}, 30.5, dihedral},
        {{0, 0, 0}, nan, dihedral},
    };
    for (const Row& row : rows) {
        Mesh mesh;
        mesh.meshSize = {0.05, 0.05, 0.05};
        mesh.volumeBound = 1e5;
        mesh.angleRatio = 2;
        mesh.grading = row.grading;
        mesh.minDihedral = row.minDihedral;
        EXPECT_EQ(MeshOptionsError(mesh), row.error)
            << row.grading.x << "," << row.grading.y << "," << row.grading.z << " " << row.minDihedral;
    }
}

// Distance (script units) of a point from the surface of the axis-aligned box centre c, half-sides h.
double BoxSurfaceDistance(const Vec3& p, const Vec3& c, const Vec3& h) {
    const Vec3 q(std::fabs(p.x - c.x) - h.x, std::fabs(p.y - c.y) - h.y, std::fabs(p.z - c.z) - h.z);
    const Vec3 out(std::max(q.x, 0.0), std::max(q.y, 0.0), std::max(q.z, 0.0));
    const double inside = std::min(std::max({q.x, q.y, q.z}), 0.0);
    return Length(out) + std::fabs(inside);
}

struct GradedBuild {
    double nearMean = 0, originMean = 0; // mean element volume touching the cube / within 0.05 of the origin
    double worstExcess = 0;              // largest determinant over the graded bound (1: at the bound)
    int elements = 0;
    double estimate = 0;
};

// A cube of half-side 0.05 centred at (0.25, 0.25, 0) in the air box of half-extent 0.5, graded from
// the origin (MESH_ANISOTROPIC_*) or from the structures (MESH_GRADING size, rate).
GradedBuild BuildOffCentreCube(const std::string& grading, double size, double rate) {
    ScriptFixture f;
    const Vec3 c(0.25, 0.25, 0), h(0.05, 0.05, 0.05);
    const std::string script = "SetGlobal(\"MESH_SIZE\", [0.5,0.5,0.5]);\n"
                               "SetGlobal(\"MESH_VOLUME_BOUND\", 0.001);\n"
                               "SetGlobal(\"MESH_ANGLE_RATIO\", 2);\n" +
                               grading + bench::Box(1, c.x, c.y, c.z, h.x, h.y, h.z) + "MeshBuild();\n";
    EXPECT_TRUE(f.run(script));
    EXPECT_TRUE(f.texts().empty()) << f.texts().front();
    Mesh& mesh = *f.session.mesh;
    EXPECT_EQ(test::CheckMesh(mesh), "");
    EXPECT_EQ(CountIncompletePatches(mesh), 0);
    GradedBuild out;
    int nearCount = 0, originCount = 0;
    mesh.elements.forEach([&](ElementId e) {
        const Tetrahedron& t = mesh.elements[e];
        double d = INFINITY;
        Vec3 centroid;
        for (VertexId v : t.v) {
            const Vec3 p = test::P(mesh, v) * (1.0 / MeshScale);
            d = std::min(d, BoxSurfaceDistance(p, c, h));
            centroid += p * 0.25;
        }
        const double volume = t.determinant / 6e12; // script units^3
        if (d < 1e-9) out.nearMean += volume, ++nearCount;
        if (Length(centroid) < 0.05) out.originMean += volume, ++originCount;
        if (size > 0) {
            // A regular element of edge size + (rate - 1) d, capped by the volume bound.
            const double edge = size + (rate - 1) * d;
            const double bound = std::min(0.001, edge * edge * edge / std::sqrt(2.0));
            out.worstExcess = std::max(out.worstExcess, t.determinant / 1e12 / bound);
        }
    });
    out.nearMean /= std::max(nearCount, 1);
    out.originMean /= std::max(originCount, 1);
    out.elements = mesh.elements.size();
    out.estimate = EstimateElementCount(mesh, {});
    return out;
}

// Grading by distance puts the small elements at the off-centre cube and leaves the origin coarse; the
// anisotropic refinement by distance from the origin does the opposite. No element is larger than the
// grading allows at its distance (an analytic distance here, not the tree's), and the element-count
// estimate that bounds the build's growth is of the right size.
TEST(MeshGrading, SmallElementsFollowAnOffCentreStructure) {
    const GradedBuild graded = BuildOffCentreCube("SetGlobal(\"MESH_GRADING\", [0.02,1.3,0]);\n", 0.02, 1.3);
    EXPECT_LT(graded.nearMean * 20, graded.originMean) << graded.nearMean << " " << graded.originMean;
    EXPECT_LE(graded.worstExcess, 1 + 1e-9);
    EXPECT_GT(graded.estimate, 0.5 * graded.elements);
    EXPECT_LT(graded.estimate, 2.0 * graded.elements);

    const GradedBuild fromOrigin = BuildOffCentreCube(
        "SetGlobal(\"MESH_ANISOTROPIC_CONSTANT\", 0.01);\nSetGlobal(\"MESH_ANISOTROPIC_POWER\", 2);\n", 0, 0);
    EXPECT_GT(fromOrigin.nearMean, 5 * fromOrigin.originMean)
        << fromOrigin.nearMean << " " << fromOrigin.originMean;
}

// The dihedral bound on built devices: the mesh stays sound (the checker, every Patch complete, the
// materials' volumes), and every element left below the bound is counted in the one warning line.
TEST(MeshMinDihedral, RaisesTheSmallestAngleAndKeepsTheMeshValid) {
    struct Row {
        const char* device;
        double bound;
    };
    const Row rows[] = {{"box", 15}, {"cylinder", 12}, {"stack", 10}};
    const std::regex counted(
        R"(Mesh --> Warning: (\d+) elements keep a dihedral angle below ([0-9.]+) degrees)"
        R"( \(MESH_MIN_DIHEDRAL\))");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.device);
        const auto all = buildDevices::All();
        const auto device =
            *std::find_if(all.begin(), all.end(), [&](const auto& d) { return d.name == row.device; });
        auto smallest = [&](Mesh& mesh, int& below) {
            double least = 180;
            below = 0;
            mesh.elements.forEach([&](ElementId e) {
                const Tetrahedron& t = mesh.elements[e];
                const Vec3 p[4] = {test::P(mesh, t.v[0]), test::P(mesh, t.v[1]), test::P(mesh, t.v[2]),
                                   test::P(mesh, t.v[3])};
                const double a = test::MinDihedralDeg(p);
                least = std::min(least, a);
                below += a < row.bound;
            });
            return least;
        };
        ScriptFixture plain;
        ASSERT_TRUE(plain.run(buildDevices::Script(device, 2.0, 0.001)));
        int belowPlain = 0;
        const double plainSmallest = smallest(*plain.session.mesh, belowPlain);

        ScriptFixture f;
        std::string script = buildDevices::Script(device, 2.0, 0.001);
        script.insert(script.find("MeshBuild();"),
                      "SetGlobal(\"MESH_MIN_DIHEDRAL\", " + buildDevices::Plain(row.bound) + ");\n");
        ASSERT_TRUE(f.run(script + "Print(MeshCheck());\n"));
        EXPECT_TRUE(f.texts().empty()) << f.texts().front();
        Mesh& mesh = *f.session.mesh;
        EXPECT_EQ(test::CheckMesh(mesh), "");
        EXPECT_EQ(test::CheckStructureFaces(mesh), "");
        auto painted = test::PaintedVolumes(mesh);
        for (const auto& [material, volume] : device.volumes) EXPECT_NEAR(painted[material], volume, 1e-9);
        int below = 0;
        const double least = smallest(mesh, below);
        int reported = 0, warnings = 0;
        for (const std::string& line : f.lines()) {
            std::smatch m;
            if (std::regex_match(line, m, counted)) reported = std::stoi(m[1]), ++warnings;
        }
        EXPECT_EQ(f.lines().back(), "> (float):0.0000");
        EXPECT_EQ(warnings, below > 0 ? 1 : 0);
        EXPECT_EQ(reported, below);
        // The plain build has elements below the bound; the bound removes (nearly) all of them.
        EXPECT_LT(plainSmallest, row.bound);
        EXPECT_GT(least, plainSmallest);
        EXPECT_LE(below * 50, belowPlain) << below << " of " << belowPlain << " left";
        std::printf(
            "[ %s: smallest dihedral %.3f without the bound (%d elements below %g), %.3f with it (%d) ]\n",
            row.device, plainSmallest, belowPlain, row.bound, least, below);
    }
}

// A bound that refinement cannot reach ends at the passes' bound, leaves a sound mesh and counts the
// elements it left in one line.
TEST(MeshMinDihedral, AnUnreachableBoundEndsAndCountsWhatItLeft) {
    ScriptFixture f;
    std::string script = buildDevices::Script(buildDevices::All()[0], 2.0, 0.001);
    script.insert(script.find("MeshBuild();"), "SetGlobal(\"MESH_MIN_DIHEDRAL\", 30);\n");
    ASSERT_TRUE(f.run(script));
    Mesh& mesh = *f.session.mesh;
    EXPECT_TRUE(f.runner.meshBuilt);
    EXPECT_EQ(test::CheckMesh(mesh), "");
    EXPECT_EQ(CountIncompletePatches(mesh), 0);
    int below = 0;
    mesh.elements.forEach([&](ElementId e) {
        const Tetrahedron& t = mesh.elements[e];
        const Vec3 p[4] = {test::P(mesh, t.v[0]), test::P(mesh, t.v[1]), test::P(mesh, t.v[2]),
                           test::P(mesh, t.v[3])};
        below += test::MinDihedralDeg(p) < 30;
    });
    ASSERT_GT(below, 0);
    EXPECT_EQ(f.lines(),
              std::vector<std::string>{Format(
                  "Mesh --> Warning: %d elements keep a dihedral angle below 30 degrees (MESH_MIN_DIHEDRAL)",
                  below)});
}

} // namespace
} // namespace fw
