// The queue-driven splits of structure segments, boundary faces and pending insertions.
#include <gtest/gtest.h>

#include "host/recording_host.h"
#include "mesh/insertion.h"
#include "mesh/recovery.h"
#include "mesh_check.h"

namespace fw {
namespace {

using test::CheckMesh;
using test::P;

class Splitting : public ::testing::Test {
  protected:
    RecordingHost host;
    Mesh mesh{Reporter{&host, nullptr}};

    void SetUp() override {
        mesh.meshSize = {1, 1, 1};
        mesh.volumeBound = 1e30;
        mesh.angleRatio = 1e30;
        BuildAirBox(mesh);
    }
    // Every structure edge of the marked faces is free of vertices inside or on its diametral sphere.
    std::string EncroachedSegment() const {
        std::string out;
        mesh.faces.forEach([&](FaceId f) {
            const MeshFace& face = mesh.faces[f];
            for (int k = 0; k < 3; ++k) {
                if (!(face.edgeFlags & (1u << k))) continue;
                const VertexId a = face.v[k], b = face.v[(k + 1) % 3];
                for (VertexId v = 0; v < static_cast<VertexId>(mesh.vertices.size()); ++v)
                    if (v != a && v != b && Dot(P(mesh, a) - P(mesh, v), P(mesh, b) - P(mesh, v)) <= 0)
                        out += "vertex " + std::to_string(v) + " encroaches on " + std::to_string(a) + "-" +
                               std::to_string(b) + "\n";
            }
        });
        return out;
    }
};

TEST_F(Splitting, SegmentMidpointCarriesTheSharedIDsAndLeavesTheQueueEmpty) {
    // Corners 0 (-x,+y,+z) and 1 (+x,+y,+z) share the +z side (1) and the +y side (5).
    QueueSegment(mesh, 0, 1);
    SplitEncroachedSegments(mesh);
    EXPECT_TRUE(mesh.segmentQueue.empty());
    ASSERT_EQ(mesh.vertices.size(), 9u);
    const MeshVertex& m = mesh.vertices[8];
    EXPECT_EQ(m.position.x, 0.0);
    EXPECT_EQ(m.position.y, 10000.0);
    EXPECT_EQ(m.position.z, 10000.0);
    EXPECT_EQ(m.boundaryIDs, (std::vector<int>{1, 5}));
    EXPECT_EQ(CheckMesh(mesh), "");
}

TEST_F(Splitting, FaceSplitFirstSplitsTheSegmentsItsCircumcentreEncroaches) {
    // Every air-box face is a right triangle: its circumcentre is the midpoint of a box edge or of a
    // side diagonal, so the face split must go through the segment splits and still end.
    std::vector<FaceId> marked;
    mesh.faces.forEach([&](FaceId f) {
        if (mesh.faces[f].marker != 0) marked.push_back(f);
    });
    for (FaceId f : marked) QueueFace(mesh, f);
    SplitEncroachedFaces(mesh);
    EXPECT_TRUE(mesh.continueFlag);
    EXPECT_TRUE(mesh.faceQueue.empty());
    EXPECT_TRUE(mesh.segmentQueue.empty());
    EXPECT_GT(mesh.vertices.size(), 8u);
    EXPECT_EQ(CheckMesh(mesh), "");
    // Every new vertex lies on the air-box surface it was made for.
    for (std::size_t v = 8; v < mesh.vertices.size(); ++v) {
        const Vec3& p = mesh.vertices[v].position;
        EXPECT_FALSE(mesh.vertices[v].boundaryIDs.empty()) << v;
        const bool onSide = std::abs(p.x) == 10000 || std::abs(p.y) == 10000 || std::abs(p.z) == 10000;
        EXPECT_TRUE(onSide) << v;
    }
}

TEST_F(Splitting, ClearedContinueFlagStopsEveryLoopAtOnce) {
    QueueSegment(mesh, 0, 1);
    mesh.faces.forEach([&](FaceId f) {
        if (mesh.faces[f].marker != 0) QueueFace(mesh, f);
    });
    mesh.pendingInsertions.push_back({{0, 0, 0}, {}});
    mesh.continueFlag = false;
    SplitEncroachedSegments(mesh);
    SplitEncroachedFaces(mesh);
    InsertPendingPoints(mesh);
    EXPECT_EQ(mesh.vertices.size(), 8u);
    EXPECT_EQ(mesh.segmentQueue.size(), 1u);
    EXPECT_EQ(mesh.pendingInsertions.size(), 1u);
}

TEST_F(Splitting, PendingPointThatEncroachesASegmentIsDroppedAfterTheSplit) {
    // A point just inside the box next to the middle of the +y+z edge lies in that edge's diametral
    // sphere: the edge is split and the point is not inserted.
    mesh.pendingInsertions.push_back({{0, 9990, 9990}, {}});
    mesh.pendingInsertions.push_back({{0, 0, 0}, {}});
    InsertPendingPoints(mesh);
    EXPECT_TRUE(mesh.pendingInsertions.empty());
    bool centre = false, near = false;
    for (const MeshVertex& v : mesh.vertices) {
        if (v.position.x == 0 && v.position.y == 0 && v.position.z == 0) centre = true;
        if (v.position.y == 9990) near = true;
    }
    EXPECT_TRUE(centre);
    EXPECT_FALSE(near);
    EXPECT_EQ(EncroachedSegment(), "");
    EXPECT_EQ(CheckMesh(mesh), "");
}

} // namespace
} // namespace fw
