// QualityTest's three rules and Circumcentre.
#include "mesh/quality.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace fw {
namespace {

class Quality : public ::testing::Test {
  protected:
    Mesh mesh;
    // Adds a free-standing element (its own four faces) and returns whether QualityTest queued it.
    bool queued(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3) {
        VertexId v[4];
        const Vec3 p[4] = {p0, p1, p2, p3};
        for (int i = 0; i < 4; ++i) v[i] = AddVertex(mesh, p[i]);
        const FaceId f0 = AddFace(mesh, 0, v[1], v[2], v[3]), f1 = AddFace(mesh, 0, v[0], v[2], v[3]);
        const FaceId f2 = AddFace(mesh, 0, v[0], v[1], v[3]), f3 = AddFace(mesh, 0, v[0], v[1], v[2]);
        const ElementId e = AddElement(mesh, {v[0], v[1], v[2], v[3]}, {f0, f1, f2, f3});
        return mesh.elements[e].queueNode != kNull;
    }
};

TEST_F(Quality, VolumeRuleComesFirst) {
    mesh.angleRatio = 1e30;
    mesh.volumeBound = 0.0; // never set: every element with a volume is too large
    EXPECT_TRUE(queued({0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 10}));
    mesh.volumeBound = 1000.0; // determinant of that element: 1000, not above the bound
    EXPECT_FALSE(queued({0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 10}));
    EXPECT_TRUE(queued({0, 0, 0}, {10.01, 0, 0}, {0, 10, 0}, {0, 0, 10}));
}

TEST_F(Quality, RadiusEdgeRule) {
    mesh.volumeBound = 1e30;
    mesh.angleRatio = 1.0;
    // A regular tetrahedron has ratio sqrt(6)/4 and is never queued.
    const double s = 100.0;
    EXPECT_FALSE(queued({s, s, s}, {s, -s, -s}, {-s, s, -s}, {-s, -s, s}));
    // Three points nearly in a line with a fourth: circumradius about 17700, shortest edge about 14.
    EXPECT_TRUE(queued({0, 0, 0}, {1000, 0, 0}, {500, 10, 0}, {500, 0, 10}));
    mesh.angleRatio = 2000.0; // its ratio is about 1250
    EXPECT_FALSE(queued({0, 0, 0}, {1000, 0, 0}, {500, 10, 0}, {500, 0, 10}));
}

TEST_F(Quality, HeightRuleMeasuresOnlyV3) {
    mesh.volumeBound = 1e30;
    mesh.angleRatio = 1e30;
    // Given as (5, 2, 0.05), (0, 0, 0), (10, 0, 0), (5, 20, 0) and reoriented to start at the origin: V3 lies
    // about 0.5 from the face V0 V1 V2, while V1 lies 0.05 from its opposite face. Not queued.
    EXPECT_FALSE(queued({5, 2, 0.05}, {0, 0, 0}, {10, 0, 0}, {5, 20, 0}));
    // V3 lies 0.05 above the face: queued.
    EXPECT_TRUE(queued({0, 0, 0}, {10, 0, 0}, {5, 10, 0}, {5, 3, 0.05}));
}

TEST_F(Quality, CircumcentreIsEquidistantAndFallsBackToTheCentroid) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> u(-1e4, 1e4);
    for (int i = 0; i < 200; ++i) {
        const Vec3 p[4] = {{u(rng), u(rng), u(rng)},
                           {u(rng), u(rng), u(rng)},
                           {u(rng), u(rng), u(rng)},
                           {u(rng), u(rng), u(rng)}};
        const Vec3 c = Circumcentre(p[0], p[1], p[2], p[3]);
        const double r = Length(p[0] - c);
        for (int k = 1; k < 4; ++k) EXPECT_NEAR(Length(p[k] - c), r, 1e-7 * r);
    }
    // Coplanar: the centroid.
    EXPECT_EQ(Circumcentre({0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}), Vec3(2, 2, 0));
    // |2 D| just below 0.001 is degenerate as well; just above it is not.
    EXPECT_EQ(Circumcentre({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0.00049}), Vec3(0.25, 0.25, 0.00049 / 4));
    const Vec3 c = Circumcentre({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0.00051});
    EXPECT_NEAR(c.x, 0.5, 1e-9);
    EXPECT_NEAR(c.z, 0.000255, 1e-9);
}

} // namespace
} // namespace fw
