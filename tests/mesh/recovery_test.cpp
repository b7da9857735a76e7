// Boundary recovery on real devices, each checked by the recovery invariants; the completeness count, the
// polygon projection, candidates and the break-off.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/recovery_devices.h"
#include "../script/script_fixture.h"
#include "mesh/insertion.h"
#include "mesh/recovery.h"
#include "recovery_check.h"
#include "recovery_reference.h"

namespace fw {
namespace {

using testing::ScriptFixture;

class RecoveredDevice : public ::testing::TestWithParam<std::string> {};

TEST_P(RecoveredDevice, MeetsEveryInvariant) {
    for (const devices::Device& d : devices::All()) {
        if (d.name != GetParam()) continue;
        ScriptFixture f;
        ASSERT_TRUE(f.run(d.script));
        ASSERT_TRUE(f.texts().empty()) << f.texts()[0];
        FemMesh& mesh = *f.session.mesh;
        ASSERT_FALSE(mesh.patches.empty());
        RecoverBoundary(mesh);
        EXPECT_TRUE(mesh.continueFlag.load());
        EXPECT_EQ(test::CheckRecovery(mesh), "");
        EXPECT_TRUE(f.lines().empty()) << f.lines()[0];
        return;
    }
    FAIL() << "no device " << GetParam();
}

TEST_P(RecoveredDevice, MatchesThePlainScans) {
    for (const devices::Device& d : devices::All()) {
        if (d.name != GetParam()) continue;
        ScriptFixture fast, plain;
        ASSERT_TRUE(fast.run(d.script));
        ASSERT_TRUE(plain.run(d.script));
        Mesh& a = *fast.session.mesh;
        Mesh& b = *plain.session.mesh;
        RecoverBoundary(a);
        test::reference::RecoverBoundary(b);
        ASSERT_EQ(a.vertices.size(), b.vertices.size());
        for (std::size_t v = 0; v < a.vertices.size(); ++v) {
            ASSERT_EQ(a.vertices[v].position, b.vertices[v].position) << "vertex " << v;
            ASSERT_EQ(a.vertices[v].boundaryIDs, b.vertices[v].boundaryIDs) << "vertex " << v;
        }
        ASSERT_EQ(a.elements.size(), b.elements.size());
        ASSERT_EQ(a.faces.size(), b.faces.size());
        for (std::size_t k = 0; k < a.patches.size(); ++k)
            EXPECT_EQ(a.patches[k].complete, b.patches[k].complete);
        EXPECT_EQ(fast.lines(), plain.lines());
        return;
    }
    FAIL() << "no device " << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Devices, RecoveredDevice,
                         ::testing::Values("cube", "two_cubes", "nested_cubes", "cylinder12", "turned_cube",
                                           "thin_plate", "cylinder64", "magnet_on_plate", "partial_face",
                                           "nested3"));

const char* kBox = "AddMaterial(\"Air\", 1, [0,0,0], [0,0,0], [0,0,0]);\n"
                   "AddMaterial(\"Iron\", 1000, [0,0,0], [0,0,0], [1,0,0]);\n"
                   "SetGlobal(\"MESH_SIZE\", [0.05,0.05,0.05]);\n";

TEST(ProjectIntoPolygon, AMarginOfOneInsideEveryEdge) {
    const Vec3 square[4] = {{0, 0, 0}, {0, 64, 0}, {64, 64, 0}, {64, 0, 0}};
    struct Row {
        double y; // distance from the edge y = 0; the edge value there is -64 y
        bool inside;
    };
    const Row rows[] = {
        {0.5 / 64, false}, {0.999 / 64, false}, {1.001 / 64, true}, {1.5 / 64, true}, {-1.0, false}};
    for (const Row& row : rows) {
        Vec3 proj;
        double distance = -1;
        EXPECT_EQ(ProjectIntoPolygon(square, 4, {32, row.y, 5}, proj, distance), row.inside) << row.y;
        EXPECT_NEAR(distance, 5.0, 1e-12);
        EXPECT_LT(Length(proj - Vec3(32, row.y, 0)), 1e-12);
    }
    Vec3 proj;
    double distance;
    EXPECT_FALSE(ProjectIntoPolygon(square, 2, {32, 32, 5}, proj, distance));
}

// A vertex placed on or just off the diametral sphere of a rectangle's short edge a = (-25,-50,0),
// b = (25,-50,0): on the sphere counts as encroaching.
TEST(RecoverBoundary, EncroachmentIncludesTheDiametralSphere) {
    for (double z : {0.0025, 0.0025001}) {
        ScriptFixture f;
        ASSERT_TRUE(f.run(std::string(kBox) +
                          "x = Array(4); y = Array(4); w = Array(4);\n"
                          "x[0] = -0.0025; x[1] = 0.0025; x[2] = 0.0025; x[3] = -0.0025;\n"
                          "y[0] = -0.005; y[1] = -0.005; y[2] = 0.005; y[3] = 0.005;\n"
                          "CreatePatch(1, x, y, w);\nCreateVertex(Vector(0, -0.005, " +
                          devices::Num(z) + "));"));
        FemMesh& mesh = *f.session.mesh;
        const std::size_t before = mesh.vertices.size();
        RecoverBoundary(mesh);
        // Edge recovery comes first and (a, b) is the first Patch edge; off the sphere the first split is
        // that of a long side, which the rectangle's midpoint encroaches on.
        ASSERT_GT(mesh.vertices.size(), before);
        EXPECT_EQ(mesh.vertices[before].position == Vec3(0, -50, 0), z == 0.0025) << z;
        EXPECT_EQ(test::CheckMesh(mesh), "");
    }
}

// A segment still queued (a cylinder queues its vertical edges for the next refinement run) may have been
// split by edge recovery already; splitting the queue then must not put a second vertex on its midpoint.
TEST(RecoverBoundary, QueuedSegmentsSplitAfterRecoveryMakeNoSecondVertex) {
    ScriptFixture f;
    ASSERT_TRUE(f.run(devices::All()[2].script)); // nested cubes
    FemMesh& mesh = *f.session.mesh;
    RecoverBoundary(mesh);
    int queued = 0;
    for (const MeshEdge& e : mesh.edges) {
        const Vec3 m = (mesh.vertices[static_cast<std::size_t>(e.a)].position +
                        mesh.vertices[static_cast<std::size_t>(e.b)].position) *
                       0.5;
        if (FindNearbyVertex(mesh, m, 0.0001) == kNull) continue;
        QueueSegment(mesh, e.a, e.b);
        ++queued;
    }
    ASSERT_GT(queued, 0);
    SplitEncroachedSegments(mesh);
    SplitEncroachedFaces(mesh);
    EXPECT_TRUE(mesh.segmentQueue.empty());
    for (std::size_t a = 0; a < mesh.vertices.size(); ++a)
        ASSERT_EQ(FindNearbyVertex(mesh, mesh.vertices[a].position, 0.0001), static_cast<VertexId>(a)) << a;
    EXPECT_EQ(test::CheckMesh(mesh), "");
}

TEST(RecoverPatch, WarnsOnceWhenNothingProjectsInside) {
    // A triangle of one mesh unit: no projection can lie a margin of 1 inside it. Its face is in the mesh,
    // so the count is told that one face is missing (as when a cavity took it out), and the recovery has
    // nothing to insert.
    ScriptFixture f;
    ASSERT_TRUE(f.run(std::string(kBox) +
                      "x = Array(3); y = Array(3); w = Array(3); x[1] = 0.0001; y[2] = 0.0001;\n"
                      "CreatePatch(1, x, y, w);"));
    FemMesh& mesh = *f.session.mesh;
    ASSERT_EQ(mesh.patches.size(), 1u);
    mesh.idCensus.add(mesh.patches[0].id, 1);
    UpdatePatchCompleteness(mesh);
    ASSERT_FALSE(mesh.patches[0].complete);
    EXPECT_FALSE(RecoverPatch(mesh, mesh.patches[0]));
    EXPECT_EQ(f.lines(), std::vector<std::string>{"Mesh --> Warning: Patch cannot be recovered"});
    EXPECT_EQ(test::CheckMesh(mesh), "");
}

TEST(RecoverPatch, AnOpenPatchAloneIsRecoveredWithItsFreeSidesSplit) {
    // The sides of an open patch belong to it alone. Its corners and side points count as edge points, so
    // the lone triangle is complete as soon as its face is in the mesh; a larger pentagon (rotated, so that
    // nothing lines up with the box) is recovered with its sides split, in bounded time.
    struct Row {
        const char* name;
        const char* script;
    };
    const Row rows[] = {
        {"unit triangle", "x = Array(3); y = Array(3); w = Array(3); x[1] = 0.0001; y[2] = 0.0001;\n"
                          "CreatePatch(1, x, y, w);"},
        {"rotated pentagon",
         "SetTransform([0.0088,0.0208,0.0143], [0,0,0], [-2.58,-0.39,2.96]);\n"
         "x = Array(5); y = Array(5); w = Array(5);\n"
         "x[0] = 0.0122; y[0] = 0.0067; x[1] = -0.0026; y[1] = 0.0137; x[2] = -0.0138; y[2] = 0.0018;\n"
         "x[3] = -0.0059; y[3] = -0.0126; x[4] = 0.0101; y[4] = -0.0095;\n"
         "CreatePatch(1, x, y, w);"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptFixture f;
        ASSERT_TRUE(f.run(std::string(kBox) + "SetGlobal(\"MESH_VOLUME_BOUND\", 0.0000004);\n" + row.script));
        Mesh& mesh = *f.session.mesh;
        RecoverBoundary(mesh);
        UpdatePatchCompleteness(mesh);
        EXPECT_TRUE(mesh.patches[0].complete);
        EXPECT_LT(mesh.elements.size(), 20000);
        EXPECT_EQ(test::CheckMesh(mesh), "");
    }
}

TEST(RecoverBoundary, StatusTexts) {
    ScriptFixture f;
    ASSERT_TRUE(f.run(devices::All()[0].script));
    RecoverBoundary(*f.session.mesh);
    std::vector<std::string> texts;
    for (const auto& [part, text] : f.host.statuses())
        if (part == 1) texts.push_back(text);
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(texts[0], "Recovering Edges");
    EXPECT_EQ(texts[1], "Recovering Patches");
    EXPECT_EQ(texts[2].rfind("Recovering Patches (Patch ID ", 0) == 0 || texts[2] == "Recovering Faces",
              true);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Recovering Faces (Pass 0)"), texts.end());
}

TEST(RecoverBoundary, ReturnsPromptlyWhenTheContinueFlagIsCleared) {
    const std::vector<devices::Device> all = devices::All();
    ScriptFixture f;
    ASSERT_TRUE(f.run(all.back().script)); // the cube array
    FemMesh& mesh = *f.session.mesh;
    std::atomic<bool> returned{false};
    std::chrono::steady_clock::time_point cleared;
    std::thread breaker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        cleared = std::chrono::steady_clock::now();
        mesh.continueFlag = false; // as Break Mesh Generation does
    });
    RecoverBoundary(mesh);
    const auto end = std::chrono::steady_clock::now();
    breaker.join();
    EXPECT_LT(std::chrono::duration<double>(end - cleared).count(), 0.1);
    ScriptFixture full;
    ASSERT_TRUE(full.run(all.back().script));
    RecoverBoundary(*full.session.mesh);
    EXPECT_LT(mesh.vertices.size(), full.session.mesh->vertices.size()); // stopped early, not finished
    EXPECT_EQ(test::CheckMesh(mesh), "");
}

// Degenerate structures end with a message or an incomplete-Patch warning, never a crash or a hang, and
// leave a consistent mesh.
TEST(RecoverBoundary, DegenerateStructures) {
    struct Row {
        const char* name;
        const char* body;
    };
    const Row rows[] = {
        {"repeated corners",
         "x = Array(4); y = Array(4); w = Array(4); x[1] = 0.01; x[2] = 0.01; y[2] = 0.01;\n"
         "CreatePatch(1, x, y, w);"},
        {"collinear corners", "x = Array(3); y = Array(3); w = Array(3); x[1] = 0.005; x[2] = 0.01;\n"
                              "CreatePatch(1, x, y, w);"},
        {"zero area", "x = Array(4); y = Array(4); w = Array(4); x[1] = 0.01; x[2] = 0.01;\n"
                      "CreatePatch(1, x, y, w);"},
        {"collinear inside a square", "x = Array(5); y = Array(5); w = Array(5);\n"
                                      "x[1] = 0.005; x[2] = 0.01; x[3] = 0.01; y[3] = 0.01; y[4] = 0.01;\n"
                                      "CreatePatch(1, x, y, w);"},
        {"not a number", "x = Array(3); y = Array(3); w = Array(3); x[1] = 0.01; y[2] = Sqrt(0 - 1);\n"
                         "CreatePatch(1, x, y, w);"},
        {"huge", "x = Array(3); y = Array(3); w = Array(3); x[1] = 0.01; y[2] = Exp(1000);\n"
                 "CreatePatch(1, x, y, w);"},
        {"script vertex not a number", "CreateVertex(Vector(0, Sqrt(0 - 1), 0));"},
        {"crossing squares", "x = Array(4); y = Array(4); w = Array(4);\n"
                             "x[0] = -0.01; x[1] = 0.01; x[2] = 0.01; x[3] = -0.01; y[0] = -0.01; y[1] = "
                             "-0.01; y[2] = 0.01; y[3] = 0.01;\n"
                             "CreatePatch(1, x, y, w);\nCreatePatch(1, x, w, y);"},
    };
    for (const Row& row : rows) {
        ScriptFixture f;
        ASSERT_TRUE(f.run(std::string(kBox) +
                          "CreateQuad(1, [-0.02,-0.02,-0.02], [-0.015,-0.02,-0.02], "
                          "[-0.02,-0.015,-0.02], [-0.015,-0.015,-0.02], [-0.02,-0.02,-0.015], "
                          "[-0.015,-0.02,-0.015], [-0.02,-0.015,-0.015], [-0.015,-0.015,-0.015]);\n" +
                          row.body))
            << row.name;
        FemMesh& mesh = *f.session.mesh;
        const auto start = std::chrono::steady_clock::now();
        if (mesh.continueFlag) RecoverBoundary(mesh);
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 20.0)
            << row.name;
        EXPECT_EQ(test::CheckMesh(mesh), "") << row.name;
        UpdatePatchCompleteness(mesh);
        bool incomplete = false;
        for (const Patch& p : mesh.patches) incomplete = incomplete || !p.complete;
        const bool warned = !f.lines().empty();
        const bool boxed = !f.texts().empty();
        // Every Patch recovered, or the failure said so.
        EXPECT_TRUE(!incomplete || warned || boxed) << row.name;
        for (std::size_t a = 0; a < mesh.vertices.size(); ++a)
            for (std::size_t b = a + 1; b < mesh.vertices.size(); ++b)
                ASSERT_GE(Length(mesh.vertices[a].position - mesh.vertices[b].position), 0.0001)
                    << row.name << ": vertices " << a << " and " << b << " coincide";
    }
}

} // namespace
} // namespace fw
