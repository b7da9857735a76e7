// Many insertions, then the whole mesh is checked: positive orientation, face-element links, the hull,
// the volume and the empty-circumsphere property.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "mesh/insertion.h"
#include "mesh/predicates.h"
#include "mesh_check.h"

namespace fw {
namespace {

class RandomDelaunay : public ::testing::Test {
  protected:
    Mesh mesh;
    void SetUp() override {
        mesh.meshSize = {1, 1, 1};
        mesh.volumeBound = 1e30;
        mesh.angleRatio = 1e30;
        BuildAirBox(mesh);
    }
    void insertAll(const std::vector<Vec3>& points) {
        for (const Vec3& p : points) {
            ASSERT_TRUE(BuildCavity(mesh, p));
            ASSERT_NE(InsertPoint(mesh, p, {}, false), kNull);
        }
        EXPECT_TRUE(mesh.continueFlag);
    }
};

TEST_F(RandomDelaunay, UniformPoints) {
    std::mt19937_64 rng(2024);
    std::uniform_real_distribution<double> u(-9999.0, 9999.0);
    std::vector<Vec3> points(4000);
    for (Vec3& p : points) p = {u(rng), u(rng), u(rng)};
    insertAll(points);
    EXPECT_EQ(mesh.vertices.size(), 8u + points.size());
    EXPECT_EQ(test::CheckMesh(mesh), "");
    EXPECT_EQ(test::CheckDelaunay(mesh), "");
}

TEST_F(RandomDelaunay, LatticePointsFullOfCosphericalSets) {
    // A grid of points in random order: every cell's eight corners are cospherical and every grid plane
    // holds coplanar faces, so the exact stages decide many tests and cavities include on-sphere elements.
    std::vector<Vec3> points;
    for (int i = -4; i <= 4; ++i)
        for (int j = -4; j <= 4; ++j)
            for (int k = -4; k <= 4; ++k) points.push_back({i * 2000.0, j * 2000.0, k * 2000.0});
    std::shuffle(points.begin(), points.end(), std::mt19937_64(5));
    ResetExactCounts();
    insertAll(points);
    EXPECT_GT(ExactInSphereCount(), 0u);
    EXPECT_EQ(test::CheckMesh(mesh, true), "");
    EXPECT_EQ(test::CheckDelaunay(mesh), "");
}

TEST_F(RandomDelaunay, ClustersOfVeryDifferentScales) {
    // Tight clusters (spread 1e-3 mesh units) among widely spaced points.
    std::mt19937_64 rng(77);
    std::uniform_real_distribution<double> u(-9000.0, 9000.0), small(-1e-3, 1e-3);
    std::vector<Vec3> points;
    for (int c = 0; c < 40; ++c) {
        const Vec3 centre{u(rng), u(rng), u(rng)};
        points.push_back(centre);
        for (int i = 0; i < 15; ++i) points.push_back(centre + Vec3{small(rng), small(rng), small(rng)});
    }
    insertAll(points);
    EXPECT_EQ(test::CheckMesh(mesh), "");
    EXPECT_EQ(test::CheckDelaunay(mesh), "");
}

} // namespace
} // namespace fw
