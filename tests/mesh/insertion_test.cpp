// The air box, point location, cavity growth, the cavity-boundary check and point insertion.
#include "mesh/insertion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <set>

#include "host/recording_host.h"
#include "mesh/predicates.h"
#include "mesh_check.h"

namespace fw {
namespace {

using test::CheckMesh;
using test::P;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

struct FakeSession {};

class Insertion : public ::testing::Test {
  protected:
    RecordingHost host;
    FakeSession session;
    Mesh mesh{Reporter{&host, reinterpret_cast<Session*>(&session)}};
    static constexpr double X = 10000.0; // half-extent in mesh units for MESH_SIZE 1

    void SetUp() override {
        mesh.meshSize = {1, 1, 1};
        mesh.volumeBound = 1e30;
        mesh.angleRatio = 1e30;
        BuildAirBox(mesh);
    }
    std::vector<int> ids(VertexId v) const { return mesh.vertices[static_cast<std::size_t>(v)].boundaryIDs; }
    VertexId insert(const Vec3& p, std::vector<int> idList = {}, bool protect = false) {
        if (!BuildCavity(mesh, p)) return kNull;
        return InsertPoint(mesh, p, idList, protect);
    }
    // Elements whose vertices are exactly the given set.
    ElementId elementWith(std::set<VertexId> vs) const {
        ElementId found = kNull;
        mesh.elements.forEach([&](ElementId e) {
            const Tetrahedron& t = mesh.elements[e];
            if (std::set<VertexId>(t.v, t.v + 4) == vs) found = e;
        });
        return found;
    }
};

// Vertex order of the air box: A (-X,+Y,+Z), B, C, D, E, F, G, H.
enum : VertexId { A, B, C, D, E, F, G, H };

TEST_F(Insertion, AirBoxRecords) {
    ASSERT_EQ(mesh.vertices.size(), 8u);
    EXPECT_EQ(P(mesh, A), Vec3(-X, X, X));
    EXPECT_EQ(P(mesh, H), Vec3(X, -X, -X));
    EXPECT_EQ(mesh.faces.size(), 16);
    EXPECT_EQ(mesh.elements.size(), 5);
    EXPECT_EQ(mesh.edges.size(), 12u);
    // Each corner carries the IDs of its three sides.
    EXPECT_THAT(ids(A), ElementsAre(1, 2, 5));
    EXPECT_THAT(ids(B), ElementsAre(1, 4, 5));
    EXPECT_THAT(ids(C), ElementsAre(1, 2, 6));
    EXPECT_THAT(ids(D), ElementsAre(1, 4, 6));
    EXPECT_THAT(ids(E), ElementsAre(2, 3, 5));
    EXPECT_THAT(ids(F), ElementsAre(3, 4, 5));
    EXPECT_THAT(ids(G), ElementsAre(2, 3, 6));
    EXPECT_THAT(ids(H), ElementsAre(3, 4, 6));
    // Twelve hull faces, two per side, and four interior faces with marker 0.
    std::vector<int> markers;
    int structureEdges = 0;
    mesh.faces.forEach([&](FaceId f) {
        const MeshFace& face = mesh.faces[f];
        markers.push_back(face.marker);
        const bool hull = face.element[1] == kNull;
        EXPECT_EQ(hull, face.marker != 0);
        for (int k = 0; k < 3; ++k) {
            if (!(face.edgeFlags & (1 << k))) continue;
            ++structureEdges;
            // Only box edges (two coordinates at the extremes shared) are structure edges, not diagonals.
            const Vec3 a = P(mesh, face.v[k]), b = P(mesh, face.v[(k + 1) % 3]);
            EXPECT_EQ((a.x == b.x) + (a.y == b.y) + (a.z == b.z), 2);
        }
    });
    EXPECT_THAT(markers, ElementsAre(1, 0, 2, 5, 5, 1, 0, 0, 3, 3, 6, 6, 0, 4, 4, 2));
    EXPECT_EQ(structureEdges, 24); // each box edge on its two hull faces
    EXPECT_EQ(CheckMesh(mesh), "");
    // Edge list in order and orientation.
    std::vector<std::pair<VertexId, VertexId>> edges;
    for (const MeshEdge& e : mesh.edges) edges.emplace_back(e.a, e.b);
    EXPECT_THAT(edges, ElementsAre(std::pair{A, B}, std::pair{B, D}, std::pair{D, C}, std::pair{C, A},
                                   std::pair{E, F}, std::pair{F, H}, std::pair{H, G}, std::pair{G, E},
                                   std::pair{A, E}, std::pair{B, F}, std::pair{D, H}, std::pair{C, G}));
}

TEST_F(Insertion, AirBoxElementsAreQueuedWhenNoVolumeBoundIsSet) {
    ResetMesh(mesh);
    mesh.meshSize = {1, 1, 1};
    BuildAirBox(mesh); // volumeBound is 0 after the reset
    EXPECT_EQ(mesh.elementQueue.size(), 5);
    std::vector<ElementId> queued, listed;
    mesh.elementQueue.forEach([&](std::int32_t n) { queued.push_back(mesh.elementQueue[n]); });
    mesh.elements.forEach([&](ElementId e) { listed.push_back(e); });
    EXPECT_EQ(queued, listed);
}

TEST_F(Insertion, CentreInsertionReplacesTheWholeBox) {
    ASSERT_TRUE(BuildCavity(mesh, {0, 0, 0}));
    EXPECT_EQ(mesh.cavityElements.size(), 5u);
    EXPECT_EQ(mesh.cavityBoundaryFaces.size(), 12u);
    EXPECT_EQ(mesh.cavityInteriorFaces.size(), 4u);
    const VertexId v = InsertPoint(mesh, {0, 0, 0}, {}, false);
    EXPECT_EQ(v, 8);
    EXPECT_EQ(mesh.elements.size(), 12);
    EXPECT_EQ(mesh.faces.size(), 12 + 18); // the hull faces and one side face per hull edge
    EXPECT_TRUE(ids(v).empty());
    EXPECT_EQ(CheckMesh(mesh), "");
    EXPECT_EQ(test::CheckDelaunay(mesh), "");
    // The k-th new element (list order) is built on the k-th cavity-boundary face, and the side faces
    // come in the order of the boundary faces, (V, b, c), (V, c, a), (V, b, a) each, reused across edges.
    const auto& boundary = mesh.cavityBoundaryFaces;
    std::size_t k = 0;
    mesh.elements.forEach([&](ElementId e) {
        const Tetrahedron& t = mesh.elements[e];
        EXPECT_TRUE(std::count(t.f, t.f + 4, boundary[k]) == 1) << k;
        ++k;
    });
    std::vector<std::array<VertexId, 3>> sides;
    mesh.faces.forEach([&](FaceId f) {
        const MeshFace& face = mesh.faces[f];
        if (face.v[0] == v) sides.push_back({face.v[0], face.v[1], face.v[2]});
    });
    ASSERT_EQ(sides.size(), 18u);
    const MeshFace& first = mesh.faces[boundary[0]];
    const VertexId a = first.v[0], b = first.v[1], c = first.v[2];
    EXPECT_EQ(sides[0], (std::array<VertexId, 3>{v, b, c}));
    EXPECT_EQ(sides[1], (std::array<VertexId, 3>{v, c, a}));
    EXPECT_EQ(sides[2], (std::array<VertexId, 3>{v, b, a}));
}

TEST_F(Insertion, PointOutsideTheMeshIsAHitTestFailure) {
    EXPECT_EQ(LocatePoint(mesh, {2 * X, 0, 0}), kNull);
    EXPECT_FALSE(BuildCavity(mesh, {2 * X, 0, 0}));
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].text, "Mesh Creation Error: HitTest Failed!");
    EXPECT_EQ(host.messages()[0].caption, "Fluxwise: Meshing Engine");
    EXPECT_FALSE(mesh.continueFlag);
    // An empty mesh has nothing to walk.
    ResetMesh(mesh);
    EXPECT_EQ(LocatePoint(mesh, {0, 0, 0}), kNull);
}

TEST_F(Insertion, PointOnANeighboursCircumsphereJoinsTheCavity) {
    insert({0, 0, 0});
    const VertexId O = 8;
    // The two elements over the +z side share the sphere through O and the top corners: centre
    // (0, 0, 1.5 X), radius 1.5 X. q lies exactly on it, inside the +x pyramid.
    const Vec3 q{688, 80, 16};
    ASSERT_EQ(q.x * q.x + q.y * q.y + q.z * q.z, 3 * X * q.z);
    const ElementId top1 = elementWith({O, A, C, D}), top2 = elementWith({O, A, D, B});
    ASSERT_NE(top1, kNull);
    ASSERT_NE(top2, kNull);
    for (ElementId e : {top1, top2}) {
        const Tetrahedron& t = mesh.elements[e];
        ASSERT_EQ(InSphereExact(P(mesh, t.v[0]), P(mesh, t.v[1]), P(mesh, t.v[2]), P(mesh, t.v[3]), q), 0.0);
        ASSERT_FALSE(test::ElementContains(mesh, e, q));
    }
    ASSERT_TRUE(BuildCavity(mesh, q));
    EXPECT_THAT(mesh.cavityElements, ::testing::IsSupersetOf({top1, top2}));
    ASSERT_NE(InsertPoint(mesh, q, {}, false), kNull);
    EXPECT_EQ(CheckMesh(mesh), "");
    EXPECT_EQ(test::CheckDelaunay(mesh), "");
}

TEST_F(Insertion, PointOnASideWithItsIDRemovesTheHullFacesUnderIt) {
    const Vec3 q{X, 2000, -3000}; // on the +x side
    const VertexId v = insert(q, {4});
    ASSERT_NE(v, kNull);
    EXPECT_THAT(ids(v), ElementsAre(4));
    EXPECT_EQ(CheckMesh(mesh), ""); // strict: no flat element
    // Side 4 is now four hull faces around the new vertex, all carrying marker 4.
    int side4 = 0;
    mesh.faces.forEach([&](FaceId f) {
        const MeshFace& face = mesh.faces[f];
        if (face.element[1] != kNull) return;
        if (face.marker == 4) {
            ++side4;
            EXPECT_TRUE(test::FaceHas(face, v));
        }
    });
    EXPECT_EQ(side4, 4);
    EXPECT_EQ(mesh.elements.size(), 10);
}

TEST_F(Insertion, PointOnASideWithoutItsIDMakesFlatElements) {
    // The contrast: without the side's ID the hull faces under the point stay and give flat elements.
    const VertexId v = insert({X, 2000, -3000});
    ASSERT_NE(v, kNull);
    EXPECT_EQ(mesh.elements.size(), 12);
    int flat = 0;
    mesh.elements.forEach([&](ElementId e) { flat += mesh.elements[e].determinant == 0.0; });
    EXPECT_EQ(flat, 2);
}

TEST_F(Insertion, PointOnADiametralSphereQueuesTheSegmentAndNoFace) {
    const Vec3 q{0, 4000, 2000}; // (A - q) . (B - q) = 0 for the box edge A-B, and no other edge is hit
    ASSERT_TRUE(BuildCavity(mesh, q));
    EXPECT_FALSE(CheckCavityBoundary(mesh, q, false));
    ASSERT_EQ(mesh.segmentQueue.size(), 1u);
    const auto [a, b] = mesh.segmentQueue.front();
    EXPECT_EQ(std::set<VertexId>({a, b}), std::set<VertexId>({A, B}));
    EXPECT_TRUE(mesh.faceQueue.empty());
}

TEST_F(Insertion, PointInsideEquatorialSpheresQueuesThoseFacesOnce) {
    const Vec3 q{0, 0, X - 100}; // just under the top: inside the circles of every side but the bottom
    ASSERT_TRUE(BuildCavity(mesh, q));
    EXPECT_TRUE(CheckCavityBoundary(mesh, q, false));
    EXPECT_TRUE(mesh.segmentQueue.empty());
    std::multiset<int> markers;
    mesh.faceQueue.forEach([&](std::int32_t n) {
        const FaceId f = mesh.faceQueue[n];
        markers.insert(mesh.faces[f].marker);
        EXPECT_EQ(mesh.faces[f].queueNode, n);
    });
    EXPECT_EQ(markers, std::multiset<int>({1, 1, 2, 2, 4, 4, 5, 5, 6, 6}));
    EXPECT_TRUE(CheckCavityBoundary(mesh, q, false));
    EXPECT_EQ(mesh.faceQueue.size(), 10);
    // Segments only: faces are not examined.
    mesh.faceQueue.clear();
    mesh.faces.forEach([&](FaceId f) { mesh.faces[f].queueNode = kNull; });
    EXPECT_FALSE(CheckCavityBoundary(mesh, q, true));
    EXPECT_TRUE(mesh.faceQueue.empty());
}

TEST_F(Insertion, BoundaryCheckWithoutCavityIsFatal) {
    mesh.cavityElements.clear();
    EXPECT_FALSE(CheckCavityBoundary(mesh, {0, 0, 0}, false));
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].text, "Mesh Creation Error: Empty Cavity In Cavity_BoundaryCheck!");
    EXPECT_FALSE(mesh.continueFlag);
}

TEST_F(Insertion, ProtectionLeavesAPendingInsertionForACutStructureFace) {
    // A fresh box whose interior face A F D (plane x + y + z = X) is a structure face of BoundaryID 7.
    auto markedBox = [&] {
        ResetMesh(mesh);
        mesh.meshSize = {1, 1, 1};
        mesh.volumeBound = 1e30;
        mesh.angleRatio = 1e30;
        BuildAirBox(mesh);
        FaceId afd = kNull;
        mesh.faces.forEach([&](FaceId f) {
            if (std::set<VertexId>(mesh.faces[f].v, mesh.faces[f].v + 3) == std::set<VertexId>{A, F, D})
                afd = f;
        });
        ASSERT_NE(afd, kNull);
        mesh.faces[afd].marker = 7;
    };
    struct Case {
        std::vector<int> ids;
        bool protect;
        bool alreadyPending;
        bool expectPending;
    };
    const Case cases[] = {
        {{}, true, false, true},      // no own ID: the face is to be restored
        {{}, false, false, false},    // no protection asked
        {{7}, true, false, false},    // the point belongs to that surface itself
        {{1, 2}, true, false, false}, // several IDs: own is -1
        {{}, true, true, false},      // a pending insertion already carries 7
    };
    for (const Case& k : cases) {
        markedBox();
        if (k.alreadyPending) mesh.pendingInsertions.push_back({{1, 1, 1}, {3, 7}});
        ASSERT_TRUE(BuildCavity(mesh, {0, 0, 0}));
        ASSERT_NE(InsertPoint(mesh, {0, 0, 0}, k.ids, k.protect), kNull);
        const std::size_t expected = (k.alreadyPending ? 1u : 0u) + (k.expectPending ? 1u : 0u);
        ASSERT_EQ(mesh.pendingInsertions.size(), expected);
        if (k.expectPending) {
            const PendingInsertion& p = mesh.pendingInsertions.back();
            EXPECT_THAT(p.ids, ElementsAre(7));
            // The foot of the perpendicular from the origin to x + y + z = X.
            EXPECT_NEAR(p.point.x, X / 3, 1e-9);
            EXPECT_NEAR(p.point.y, X / 3, 1e-9);
            EXPECT_NEAR(p.point.z, X / 3, 1e-9);
        }
    }
    // A boundary vertex already at the foot: nothing is recorded.
    markedBox();
    AddVertex(mesh, {X / 3, X / 3, X / 3}, std::vector<int>{9});
    ASSERT_TRUE(BuildCavity(mesh, {0, 0, 0}));
    ASSERT_NE(InsertPoint(mesh, {0, 0, 0}, {}, true), kNull);
    EXPECT_TRUE(mesh.pendingInsertions.empty());
}

TEST_F(Insertion, LocatePointFindsTheContainingElement) {
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> u(-X, X);
    for (int i = 0; i < 300; ++i) insert({u(rng), u(rng), u(rng)});
    for (int i = 0; i < 500; ++i) {
        const Vec3 p{u(rng), u(rng), u(rng)};
        const ElementId e = LocatePoint(mesh, p);
        ASSERT_NE(e, kNull);
        EXPECT_TRUE(test::ElementContains(mesh, e, p)) << i;
    }
    // Vertices and points on the hull are found too; a point just outside is not.
    EXPECT_TRUE(test::ElementContains(mesh, LocatePoint(mesh, P(mesh, 100)), P(mesh, 100)));
    EXPECT_TRUE(test::ElementContains(mesh, LocatePoint(mesh, {X, 0.5, -0.5}), {X, 0.5, -0.5}));
    EXPECT_EQ(LocatePoint(mesh, {X + 1, 0, 0}), kNull);
}

} // namespace
} // namespace fw
