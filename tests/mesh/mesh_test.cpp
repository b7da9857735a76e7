// The Mesh records: creation, BoundaryIDs and face markers, element construction, deletion, lookups,
// reset, numbering and volume sums.
#include "mesh/mesh.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "host/recording_host.h"
#include "mesh/insertion.h"
#include "mesh/predicates.h"

namespace fw {
namespace {

using ::testing::ElementsAre;

struct FakeSession {}; // the Reporter only passes the Session pointer on to the host

// Host and session stand before the mesh because members are initialised in the order they are
// declared, and the mesh's Reporter is built from their addresses. Each test gets a new fixture,
// so vertex numbers, messages and queues start afresh.
class MeshRecords : public ::testing::Test {
  protected:
    RecordingHost host;
    FakeSession session;
    Mesh mesh{Reporter{&host, reinterpret_cast<Session*>(&session)}};

    VertexId vertex(Vec3 p, std::vector<int> ids = {}) { return AddVertex(mesh, p, ids); }
    // Refers to the list inside the mesh record, so calling it again after AddBoundaryID or
    // RemoveBoundaryID shows the change.
    const std::vector<int>& ids(VertexId v) { return mesh.vertices[static_cast<std::size_t>(v)].boundaryIDs; }
};

TEST_F(MeshRecords, NewMeshIsEmptyWithDefaults) {
    // CheckMesh takes markers 1 to 6 as the sides of the air box and CheckStructureFaces takes 7
    // and up as structures, so the counter starts at 6 and not at 0.
    EXPECT_EQ(mesh.lastBoundaryID, 6);
    EXPECT_EQ(mesh.shapeCounter, 1);
    EXPECT_TRUE(mesh.continueFlag);
    EXPECT_TRUE(mesh.vertices.empty() && mesh.faces.empty() && mesh.elements.empty() && mesh.edges.empty() &&
                mesh.patches.empty() && mesh.patchMaterials.empty() && mesh.pendingInsertions.empty() &&
                mesh.segmentQueue.empty() && mesh.faceQueue.empty() && mesh.elementQueue.empty());
    EXPECT_EQ(mesh.volumeBound, 0.0);
    EXPECT_EQ(mesh.angleRatio, 0.0);
    EXPECT_EQ(mesh.anisotropicConstant, 0.0);
    EXPECT_EQ(mesh.anisotropicPower, 0.0);
    EXPECT_EQ(mesh.meshSize, Vec3());
    EXPECT_EQ(mesh.chargePeriods, 0);
    EXPECT_EQ(mesh.chargePeriodic, Vec3());
    EXPECT_EQ(mesh.applicationUnits, 1.0);
    EXPECT_EQ(mesh.metres, 1.0);
    EXPECT_EQ(mesh.exponent, 0.0);
    EXPECT_FALSE(mesh.progressTarget);
    EXPECT_EQ(mesh.translation, Vec3());
}

TEST_F(MeshRecords, BoundaryIDsStayAscendingWithoutDuplicates) {
    // The IDs go in unsorted and with 5 twice, and must come out sorted with one 5. Sorted lists
    // are a rule other code may lean on, such as the binary_search in the face marker test below.
    VertexId v = vertex({0, 0, 0}, {5, 2, 5, 9});
    EXPECT_THAT(ids(v), ElementsAre(2, 5, 9));
    AddBoundaryID(mesh, v, 3);
    // 9 is already in the list, so this call must leave it as it is, while the 3 above goes in
    // between 2 and 5.
    AddBoundaryID(mesh, v, 9);
    EXPECT_THAT(ids(v), ElementsAre(2, 3, 5, 9));
    EXPECT_TRUE(RemoveBoundaryID(mesh, v, 5));
    // The first removal took the single 5 away, so the second finds nothing and reports false.
    EXPECT_FALSE(RemoveBoundaryID(mesh, v, 5));
    EXPECT_THAT(ids(v), ElementsAre(2, 3, 9));
}

TEST_F(MeshRecords, FaceMarkersAndStructureEdgeFlags) {
    struct Case {
        std::vector<int> a, b, c;
        int marker;         // given to AddFace
        int expectedMarker; // after creation
        std::uint8_t flags; // after creation
        int common;         // CommonID
    };
    // An edge's flag is set when its two ends share at least two IDs: bit 0 for a-b, bit 1 for
    // b-c, bit 2 for c-a. In the last row the marker 7 first joins the lists. Then a-b share 3 and
    // 7, b-c share 7 and 8, but c-a share just 7, which gives 1 + 2 = 3.
    const Case cases[] = {
        {{}, {}, {}, 0, 0, 0, 0},                      // no IDs: marker 0, no flags
        {{1, 2, 5}, {1, 4, 6}, {2, 3, 6}, 0, 0, 0, 0}, // no ID common to all three
        {{1, 2, 5}, {1, 2, 6}, {1, 2, 4}, 0, 2, 7, 1}, // marker 0 takes the largest shared, CommonID the
                                                       // smallest
        {{1, 2}, {1, 2}, {}, 0, 0, 1, 0},              // one edge where two surfaces meet
        {{}, {}, {}, 9, 9, 0, 9},                      // an explicit marker is given to the vertices
        {{3}, {3, 8}, {8}, 7, 7, 3, 7},                // explicit marker 7: {3,7},{3,7,8},{7,8}
    };
    for (const Case& k : cases) {
        // New vertices are made at the same three points for each row, so IDs given in one row
        // cannot leak into the next.
        const VertexId a = vertex({0, 0, 0}, k.a), b = vertex({1, 0, 0}, k.b), c = vertex({0, 1, 0}, k.c);
        const FaceId f = AddFace(mesh, k.marker, a, b, c);
        EXPECT_EQ(mesh.faces[f].marker, k.expectedMarker);
        EXPECT_EQ(mesh.faces[f].edgeFlags, k.flags);
        // This runs after AddFace, so an explicit marker already counts: in the row with marker 9
        // the lists began empty, yet 9 is now common to all three.
        EXPECT_EQ(CommonID(mesh, a, b, c), k.common);
        if (k.marker != 0) {
            EXPECT_TRUE(std::binary_search(ids(a).begin(), ids(a).end(), k.marker));
        }
    }
}

TEST_F(MeshRecords, RemarkUsesTheSmallestCommonIDAndKeepsFlags) {
    const VertexId a = vertex({0, 0, 0}), b = vertex({1, 0, 0}), c = vertex({0, 1, 0});
    const FaceId f = AddFace(mesh, 0, a, b, c);
    Remark(mesh, f); // no IDs at all: unchanged
    EXPECT_EQ(mesh.faces[f].marker, 0);
    for (VertexId v : {a, b, c}) {
        AddBoundaryID(mesh, v, 8);
        AddBoundaryID(mesh, v, 12);
    }
    // 8 and 12 are both common to the three vertices. Remark picks 8, whereas AddFace with marker
    // 0 would have picked 12. Each pair of vertices shares two IDs, so all three edge flags are
    // set as well.
    Remark(mesh, f);
    EXPECT_EQ(mesh.faces[f].marker, 8);
    EXPECT_EQ(mesh.faces[f].edgeFlags, 7);
    RemoveBoundaryID(mesh, a, 8);
    RemoveBoundaryID(mesh, a, 12);
    Remark(mesh, f); // a shares nothing now: marker 0, but flags already set stay set
    EXPECT_EQ(mesh.faces[f].marker, 0);
    EXPECT_EQ(mesh.faces[f].edgeFlags, 7);
    // a has lost both IDs, while b and c still hold 8 and 12. The flags of the two edges at a
    // therefore no longer match what SharesTwoIDs reports.
    EXPECT_FALSE(SharesTwoIDs(mesh, a, b));
    EXPECT_TRUE(SharesTwoIDs(mesh, b, c));
}

// A single tetrahedron with its four faces, built from a given vertex order.
struct Tet {
    VertexId v[4];
    // f[i] is the face without v[i], counted in the order given to MakeTet. The element's own
    // slots can differ, because the constructor may exchange V0 and V1.
    FaceId f[4];
    ElementId e;
};

// Set volumeBound and angleRatio before calling this, since adding the element also decides
// whether it joins elementQueue.
Tet MakeTet(Mesh& mesh, std::array<Vec3, 4> p) {
    Tet t;
    for (int i = 0; i < 4; ++i) t.v[i] = AddVertex(mesh, p[static_cast<std::size_t>(i)]);
    t.f[0] = AddFace(mesh, 0, t.v[1], t.v[2], t.v[3]);
    t.f[1] = AddFace(mesh, 0, t.v[0], t.v[2], t.v[3]);
    t.f[2] = AddFace(mesh, 0, t.v[0], t.v[1], t.v[3]);
    t.f[3] = AddFace(mesh, 0, t.v[0], t.v[1], t.v[2]);
    // Faces given out of slot order: the constructor puts each opposite its vertex.
    t.e = AddElement(mesh, {t.v[0], t.v[1], t.v[2], t.v[3]}, {t.f[2], t.f[0], t.f[3], t.f[1]});
    return t;
}

TEST_F(MeshRecords, ElementConstructionOrientsAndAssignsFaces) {
    // With both bounds this large the element is neither too big nor too badly shaped, so the
    // queue must still be empty at the end of the test. A volumeBound of 0 would queue it.
    mesh.volumeBound = 1e30;
    mesh.angleRatio = 1e30;
    // (1,0,0), (0,0,0), (0,1,0), (0,0,1): Orient3d(V1, V2, V3, V0) = -1, so V0 and V1 are exchanged.
    const Tet t = MakeTet(mesh, {Vec3{1, 0, 0}, Vec3{0, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}});
    const Tetrahedron& e = mesh.elements[t.e];
    EXPECT_EQ(e.v[0], t.v[1]);
    EXPECT_EQ(e.v[1], t.v[0]);
    // The order given has the value -1. The exchange flips the sign, so 1 is stored.
    EXPECT_EQ(e.determinant, 1.0);
    auto pos = [&](VertexId v) { return mesh.vertices[static_cast<std::size_t>(v)].position; };
    EXPECT_GT(Orient3d(pos(e.v[1]), pos(e.v[2]), pos(e.v[3]), pos(e.v[0])), 0.0);
    // Slot i holds the face without Vi, attached with local index i; normals point away from Vi.
    EXPECT_EQ(e.f[0], t.f[1]);
    // V0 and V1 changed places, so their opposite faces do too: slot 0 holds t.f[1] and slot 1
    // holds t.f[0]. Slots 2 and 3 are untouched by the exchange.
    EXPECT_EQ(e.f[1], t.f[0]);
    EXPECT_EQ(e.f[2], t.f[2]);
    EXPECT_EQ(e.f[3], t.f[3]);
    for (int i = 0; i < 4; ++i) {
        const MeshFace& face = mesh.faces[e.f[i]];
        EXPECT_EQ(face.element[0], t.e);
        EXPECT_EQ(face.localIndex[0], i);
        EXPECT_EQ(face.element[1], kNull);
        const Vec3 n = ElementNormal(mesh, e, i);
        EXPECT_NEAR(Length(n), 1.0, 1e-15);
        // A third of the vertex sum is the face's centroid. The vector from there to Vi runs into
        // the element, so a negative product means that the normal points out of it.
        EXPECT_LT(Dot(pos(e.v[i]) - FaceVertexSum(mesh, e.f[i]) / 3.0, n), 0.0);
    }
    EXPECT_EQ(mesh.elementQueue.size(), 0);
}

TEST_F(MeshRecords, CoplanarElementHasDeterminantZero) {
    mesh.volumeBound = 1e30;
    mesh.angleRatio = 1e30;
    // These are the corners of a unit square in the plane z = 0. The flat element is still
    // created, with a determinant of exactly 0; CheckMesh accepts such an element when strict is
    // false, but not by default.
    const Tet t = MakeTet(mesh, {Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{1, 1, 0}, Vec3{0, 1, 0}});
    EXPECT_EQ(mesh.elements[t.e].determinant, 0.0);
}

TEST_F(MeshRecords, ThirdElementOnAFaceIsAConnectionError) {
    const Tet t = MakeTet(mesh, {Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}});
    const FaceId shared = mesh.elements[t.e].f[0]; // (1,0,0) (0,1,0) (0,0,1) after the exchange
    const MeshFace sf = mesh.faces[shared];        // a copy: adding faces may move the records
    // Both apexes lie beyond the plane x + y + z = 1 of the shared face, with the first element's
    // fourth vertex, the origin, on the other side.
    const VertexId apex1 = vertex({1, 1, 1}), apex2 = vertex({2, 2, 2});
    auto side = [&](VertexId apex, VertexId x, VertexId y) { return AddFace(mesh, 0, apex, x, y); };
    // This element takes the free second side of the shared face, so no message may appear yet.
    const ElementId second = AddElement(mesh, {apex1, sf.v[0], sf.v[1], sf.v[2]},
                                        {shared, side(apex1, sf.v[1], sf.v[2]), side(apex1, sf.v[2], sf.v[0]),
                                         side(apex1, sf.v[0], sf.v[1])});
    EXPECT_TRUE(host.messages().empty());
    // Both sides of the face are now taken. The element is still created and gets an ID, but the
    // connection is refused with one message, and the two earlier elements keep their places.
    const ElementId third = AddElement(mesh, {apex2, sf.v[0], sf.v[1], sf.v[2]},
                                       {shared, side(apex2, sf.v[1], sf.v[2]), side(apex2, sf.v[2], sf.v[0]),
                                        side(apex2, sf.v[0], sf.v[1])});
    // An assertion that stops the test is needed here, because the lines below read messages()[0].
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].text, "Mesh Creation Error: Element Connection Error!");
    EXPECT_EQ(host.messages()[0].caption, "Fluxwise: Meshing Engine");
    EXPECT_EQ(host.messages()[0].icon, Icon::Error);
    EXPECT_EQ(mesh.faces[shared].element[0], t.e);
    EXPECT_EQ(mesh.faces[shared].element[1], second);
    // The third element does not hold on to the face either, so deleting the face leaves no element
    // naming a freed face.
    EXPECT_EQ(std::count(mesh.elements[third].f, mesh.elements[third].f + 4, shared), 0);
    DeleteFace(mesh, shared);
    // An empty slot is allowed: the third element never got the face, and DeleteFace clears the
    // slots of the two that held it.
    mesh.elements.forEach([&](ElementId e) {
        for (FaceId f : mesh.elements[e].f) EXPECT_TRUE(f == kNull || mesh.faces.alive(f)) << e;
    });
}

TEST_F(MeshRecords, DeletingRecordsDetachesThemEverywhere) {
    mesh.volumeBound = 0.0; // every element is queued
    const Tet t = MakeTet(mesh, {Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}});
    ASSERT_EQ(mesh.elementQueue.size(), 1);
    const FaceId f0 = mesh.elements[t.e].f[0];
    QueueFace(mesh, f0);
    QueueFace(mesh, f0); // already queued: keeps its one place
    EXPECT_EQ(mesh.faceQueue.size(), 1);
    // Deleting a face has to undo its links on both sides, taking it out of faceQueue and emptying
    // the slot in its element. The element itself stays, now with three faces.
    DeleteFace(mesh, f0);
    EXPECT_EQ(mesh.faceQueue.size(), 0);
    EXPECT_EQ(mesh.elements[t.e].f[0], kNull);
    EXPECT_EQ(mesh.faces.size(), 3);
    // One slot is already kNull at this point, so the deletion must cope with a missing face. The
    // other three faces outlive the element and just lose their link to it.
    DeleteElement(mesh, t.e);
    EXPECT_EQ(mesh.elementQueue.size(), 0);
    EXPECT_EQ(mesh.elements.size(), 0);
    for (FaceId f = mesh.faces.head(); f != kNull; f = mesh.faces.next(f))
        EXPECT_EQ(mesh.faces[f].element[0], kNull);
}

TEST_F(MeshRecords, EdgesAndSegmentsAreHeldOnceInEitherOrientation) {
    const VertexId a = vertex({0, 0, 0}), b = vertex({1, 0, 0}), c = vertex({0, 1, 0});
    EXPECT_TRUE(AddEdge(mesh, a, b));
    EXPECT_FALSE(AddEdge(mesh, b, a));
    EXPECT_TRUE(AddEdge(mesh, b, c));
    EXPECT_EQ(mesh.edges.size(), 2u);
    QueueSegment(mesh, a, b);
    QueueSegment(mesh, b, a);
    QueueSegment(mesh, c, a);
    // Three requests leave two entries, since (b, a) is the same segment as (a, b).
    ASSERT_EQ(mesh.segmentQueue.size(), 2u);
    EXPECT_EQ(mesh.segmentQueue.front(), std::make_pair(a, b));
    mesh.segmentQueue.popFront();
    // Popping must also make the queue forget the segment, or this request would be dropped as a
    // duplicate. The count goes from 2 to 1 and back to 2.
    QueueSegment(mesh, b, a); // no longer queued: appended again
    EXPECT_EQ(mesh.segmentQueue.size(), 2u);
}

TEST_F(MeshRecords, FindBoundaryVertexReturnsTheFirstMatchInListOrder) {
    const VertexId plain = vertex({5, 5, 5});            // no BoundaryID: never found
    const VertexId later = vertex({5.00005, 5, 5}, {9}); // within 0.0001 of (5,5,5)
    const VertexId edge = vertex({10, 0, 0}, {3});       // exactly 0.0001 from (10.0001, 0, 0)
    // plain sits exactly on the point but has no BoundaryID, so the search passes it over and
    // returns later, which is 0.00005 away.
    EXPECT_EQ(FindBoundaryVertex(mesh, {5, 5, 5}, 0.0001), later);
    // Gaining an ID makes an existing vertex findable, and losing its last one hides it again, so
    // the lookup must follow changes made after the vertex was added.
    AddBoundaryID(mesh, plain, 4);
    EXPECT_EQ(FindBoundaryVertex(mesh, {5, 5, 5}, 0.0001), plain); // first in list order wins
    RemoveBoundaryID(mesh, plain, 4);
    EXPECT_EQ(FindBoundaryVertex(mesh, {5, 5, 5}, 0.0001), later);
    EXPECT_EQ(FindBoundaryVertex(mesh, {10, 0, 0}, 0.0001), edge);
    // The distance equals the tolerance, and a match needs to be strictly nearer. The offset is
    // along z, where the vertex has 0, so the subtraction does not round.
    EXPECT_EQ(FindBoundaryVertex(mesh, {10.0, 0.0, 0.0001}, 0.0001), kNull);
    EXPECT_EQ(FindBoundaryVertex(mesh, {20, 0, 0}, 0.0001), kNull);
}

TEST_F(MeshRecords, FindBoundaryVertexAgreesWithALinearScan) {
    // The fixed seed makes a failure repeatable with the same standard library.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(-3, 3);
    std::uniform_int_distribution<int> pick(0, 9);
    // Clusters of vertices around a few centres, close to cell borders and to each other.
    std::vector<Vec3> centres;
    // Rounding x and y down puts the centres on whole numbers from -3 to 2, with z left free.
    for (int i = 0; i < 20; ++i) centres.push_back({std::floor(u(rng)), std::floor(u(rng)), u(rng)});
    for (int i = 0; i < 3000; ++i) {
        const Vec3 c = centres[static_cast<std::size_t>(i % 20)];
        // Offsets reach 0.00015 on each axis, so within a cluster of 150 vertices some pairs are
        // nearer than the 0.0001 tolerance and others are not.
        const Vec3 p = c + Vec3{u(rng), u(rng), u(rng)} * 0.00005;
        std::vector<int> id;
        // About six in ten vertices start with an ID from 1 to 10; the rest start out unfindable.
        if (pick(rng) < 6) id.push_back(pick(rng) + 1);
        vertex(p, id);
        // i / 2 and i / 3 never exceed i, so they name vertices that already exist. The removal
        // often asks for an ID the vertex lacks, which must do no harm.
        if (pick(rng) == 0) RemoveBoundaryID(mesh, static_cast<VertexId>(i / 2), 1 + pick(rng));
        if (pick(rng) == 1) AddBoundaryID(mesh, static_cast<VertexId>(i / 3), 20);
    }
    for (int q = 0; q < 2000; ++q) {
        const Vec3 p = centres[static_cast<std::size_t>(q % 20)] + Vec3{u(rng), u(rng), u(rng)} * 0.0001;
        VertexId expected = kNull;
        // The scan stops at its first hit, so the expected answer is the matching vertex with the
        // lowest index, not the nearest one.
        for (std::size_t v = 0; v < mesh.vertices.size() && expected == kNull; ++v)
            if (!mesh.vertices[v].boundaryIDs.empty() && Length(p - mesh.vertices[v].position) < 0.0001)
                expected = static_cast<VertexId>(v);
        ASSERT_EQ(FindBoundaryVertex(mesh, p, 0.0001), expected) << q;
    }
}

TEST_F(MeshRecords, ResetMeshResetsExactlyItsFields) {
    // The size has to be set before BuildAirBox, which shapes the box from it. The lines that
    // follow move fields away from their defaults, so that a field ResetMesh skips can be told
    // from one it resets.
    mesh.meshSize = {1, 1, 1};
    BuildAirBox(mesh);
    mesh.patches.push_back({});
    mesh.patchMaterials.push_back({2, 0});
    mesh.pendingInsertions.push_back({{1, 2, 3}, {7}});
    // Vertices 0 and 1 are corners of the box just built.
    QueueSegment(mesh, 0, 1);
    QueueFace(mesh, mesh.faces.head());
    mesh.volumeBound = 5;
    mesh.angleRatio = 2;
    mesh.anisotropicConstant = 0.5;
    mesh.anisotropicPower = 2;
    mesh.chargePeriods = 3;
    mesh.chargePeriodic = {1, 0, 0};
    mesh.applicationUnits = 2;
    mesh.metres = 3;
    mesh.exponent = -3;
    mesh.translation = {1, 2, 3};
    mesh.globalRotation = {0, 0, 1};
    mesh.localRotation = {1, 0, 0};
    mesh.lastBoundaryID = 9;
    mesh.shapeCounter = 4;
    mesh.progressTarget = true;
    mesh.continueFlag = false;

    ResetMesh(mesh);
    EXPECT_TRUE(mesh.vertices.empty() && mesh.faces.empty() && mesh.elements.empty() && mesh.edges.empty() &&
                mesh.patches.empty() && mesh.patchMaterials.empty() && mesh.pendingInsertions.empty() &&
                mesh.segmentQueue.empty() && mesh.faceQueue.empty() && mesh.elementQueue.empty());
    EXPECT_EQ(mesh.volumeBound, 0.0);
    EXPECT_EQ(mesh.angleRatio, 0.0);
    EXPECT_EQ(mesh.anisotropicConstant, 0.0);
    EXPECT_EQ(mesh.anisotropicPower, 0.0);
    EXPECT_EQ(mesh.chargePeriods, 0);
    EXPECT_EQ(mesh.meshSize, Vec3());
    EXPECT_EQ(mesh.lastBoundaryID, 6);
    EXPECT_EQ(mesh.shapeCounter, 1);
    EXPECT_FALSE(mesh.progressTarget);
    // Kept: the charge-periodic vector, the unit scale, the transform and the continue flag.
    EXPECT_EQ(mesh.chargePeriodic, Vec3(1, 0, 0));
    EXPECT_EQ(mesh.applicationUnits, 2.0);
    EXPECT_EQ(mesh.metres, 3.0);
    EXPECT_EQ(mesh.exponent, -3.0);
    EXPECT_EQ(mesh.translation, Vec3(1, 2, 3));
    EXPECT_EQ(mesh.localRotation, Vec3(1, 0, 0));
    EXPECT_FALSE(mesh.continueFlag);
    // The box corners are gone from the lookup as well; a new air box starts afresh.
    EXPECT_EQ(FindBoundaryVertex(mesh, {-10000, 10000, 10000}, 0.0001), kNull);
    // The reset cleared the size, so it must be given again before the second box is built.
    mesh.meshSize = {1, 1, 1};
    BuildAirBox(mesh);
    EXPECT_EQ(mesh.vertices.size(), 8u);
    EXPECT_EQ(mesh.edges.size(), 12u);
}

TEST_F(MeshRecords, NumberVerticesWalksNeighboursAndIsStable) {
    mesh.meshSize = {1, 1, 1};
    BuildAirBox(mesh);
    NumberVertices(mesh);
    // The first element's vertices come first, in the order V0..V3.
    const Tetrahedron& first = mesh.elements[mesh.elements.head()];
    for (int i = 0; i < 4; ++i) EXPECT_EQ(mesh.vertices[static_cast<std::size_t>(first.v[i])].solverIndex, i);
    std::vector<int> seen;
    for (const MeshVertex& v : mesh.vertices) seen.push_back(v.solverIndex);
    // Once sorted, the numbers must be exactly 0 to 7, which shows that no vertex was skipped or
    // numbered twice.
    std::sort(seen.begin(), seen.end());
    EXPECT_THAT(seen, ElementsAre(0, 1, 2, 3, 4, 5, 6, 7));
    std::vector<int> before;
    // Collected again because seen has been sorted and no longer follows the order of the
    // vertices.
    for (const MeshVertex& v : mesh.vertices) before.push_back(v.solverIndex);
    // A second run must start again from 0 and take the same path, not carry on from 8.
    NumberVertices(mesh);
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) EXPECT_EQ(mesh.vertices[i].solverIndex, before[i]);
}

TEST_F(MeshRecords, MeshVolumesSumsPerKindOfMaterial) {
    mesh.meshSize = {1, 1, 1};
    BuildAirBox(mesh); // a cube of side 2 script units: volume 8
    const VolumeMaterial air{1.0, {}, {}, false};
    const VolumeMaterial magnet{1.05, {0, 0, 1e6}, {}, true};
    // The coil should count towards nonAir but towards none of the other three sums.
    const VolumeMaterial coil{1.0, {}, {0, 5, 0}, false};
    // Element k (list order) gets: 0 air, 1 magnet, 2 coil, 3 no material, 4 magnet.
    std::vector<const VolumeMaterial*> byElement = {&air, &magnet, &coil, nullptr, &magnet};
    std::vector<double> det;
    int k = 0;
    mesh.elements.forEach([&](ElementId e) {
        // The list position is kept in the element itself, so that the callback given to
        // MeshVolumes can find the material from the element alone. byElement has five entries, so
        // k must stay within 0 to 4.
        mesh.elements[e].solverRecord = k++;
        // The determinant is six times the volume in mesh units, and a script unit is 10000 of
        // those, hence the factor 1e-12. For the whole box, 48e12 / 6 * 1e-12 gives 8.
        det.push_back(mesh.elements[e].determinant / 6.0 * 1e-12);
    });
    // The callback returns null for element 3, which must then be left out of all four sums.
    const MeshVolumeSums s = MeshVolumes(
        mesh, [&](const Tetrahedron& t) { return byElement[static_cast<std::size_t>(t.solverRecord)]; });
    EXPECT_NEAR(s.hard, det[1] + det[4], 1e-12);
    EXPECT_NEAR(s.soft, det[1] + det[4], 1e-12);
    EXPECT_NEAR(s.observation, det[1] + det[4], 1e-12);
    EXPECT_NEAR(s.nonAir, det[1] + det[2] + det[4], 1e-12);
    // This total includes the air element and the one without material, so it checks that the
    // listed volumes fill the whole box.
    double total = 0;
    for (double d : det) total += d;
    EXPECT_NEAR(total, 8.0, 1e-12);
}

} // namespace
} // namespace fw
