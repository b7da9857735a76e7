// The refinement driver and the anisotropic, material and sliver passes, on air-box meshes.
#include "mesh/refinement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <random>
#include <thread>

#include "host/recording_host.h"
#include "mesh/insertion.h"
#include "mesh/quality.h"
#include "mesh/recovery.h"
#include "mesh_check.h"

namespace fw {
namespace {

using test::CheckDelaunay;
using test::CheckMesh;
using test::P;

struct FakeSession {};

class Refinement : public ::testing::Test {
  protected:
    RecordingHost host;
    FakeSession session;
    Mesh mesh{Reporter{&host, reinterpret_cast<Session*>(&session)}};
    static constexpr double X = 10000.0; // half-extent in mesh units for MESH_SIZE 1

    // An air box of half-extent 1 with the given options, and random interior points inserted while no
    // element counts as bad (the options apply to the elements made afterwards).
    void build(double volumeBound, double angleRatio, int points = 0) {
        mesh.meshSize = {1, 1, 1};
        mesh.volumeBound = 1e30;
        mesh.angleRatio = 1e30;
        BuildAirBox(mesh);
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> u(-0.9 * X, 0.9 * X);
        for (int i = 0; i < points; ++i) insert({u(rng), u(rng), u(rng)});
        while (!mesh.elementQueue.empty()) UnqueueElement(mesh, mesh.elementQueue[mesh.elementQueue.head()]);
        mesh.volumeBound = volumeBound;
        mesh.angleRatio = angleRatio;
    }
    VertexId insert(const Vec3& p) {
        if (!BuildCavity(mesh, p)) return kNull;
        return InsertPoint(mesh, p, {}, false);
    }
    // Queues every element, as if each had just been made under the current options.
    void retest() {
        std::vector<ElementId> all;
        mesh.elements.forEach([&](ElementId e) { all.push_back(e); });
        for (ElementId e : all) QualityTest(mesh, e);
    }
    std::vector<ElementId> queued() const {
        std::vector<ElementId> q;
        mesh.elementQueue.forEach([&](std::int32_t n) { q.push_back(mesh.elementQueue[n]); });
        std::sort(q.begin(), q.end());
        return q;
    }
    void clearQueue() {
        while (!mesh.elementQueue.empty()) UnqueueElement(mesh, mesh.elementQueue[mesh.elementQueue.head()]);
    }
    int count(const std::string& line) const {
        const auto lines = host.lines();
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
};

TEST_F(Refinement, RefinesToTheVolumeAndRadiusEdgeBoundsAndStaysDelaunay) {
    build(2e10, 2.0, 30);
    retest();
    mesh.progressTarget = true;
    RefineQueue(mesh);
    EXPECT_TRUE(mesh.continueFlag);
    EXPECT_TRUE(mesh.elementQueue.empty());
    EXPECT_TRUE(mesh.faceQueue.empty());
    EXPECT_TRUE(mesh.segmentQueue.empty());
    EXPECT_GT(mesh.elements.size(), 2000);
    EXPECT_EQ(CheckMesh(mesh), "");
    EXPECT_EQ(CheckDelaunay(mesh), "");
    const test::QualityFigures q = test::MeasureQuality(mesh);
    EXPECT_EQ(q.overBound, q.exempt) << "max ratio " << q.maxRadiusEdge;
    mesh.elements.forEach([&](ElementId e) { EXPECT_LE(mesh.elements[e].determinant, 2e10); });
    // The queue lengths go to status part 1 every 100 insertions and once at the end.
    const auto statuses = host.statuses();
    ASSERT_GE(statuses.size(), 2u);
    EXPECT_EQ(statuses.back(), (std::pair<int, std::string>{1, "Queue: Elements 0 Faces 0"}));
    for (const auto& [part, text] : statuses) EXPECT_EQ(text.rfind("Queue: Elements ", 0), 0u) << text;
}

TEST_F(Refinement, NoProgressTextsWithoutTarget) {
    build(2e11, 2.0);
    retest();
    RefineQueue(mesh);
    EXPECT_TRUE(host.statuses().empty());
    EXPECT_EQ(CheckMesh(mesh), "");
}

TEST_F(Refinement, CircumcentreOutsideTheBoxSplitsTheElementsBoundaryFacesInstead) {
    // A point just inside the +x side makes flat elements against it, whose circumcentres lie beyond it.
    build(1e30, 1e30);
    insert({X - 10, 0, 0});
    mesh.angleRatio = 2.0;
    retest();
    RefineQueue(mesh);
    EXPECT_GE(count("Mesh --> Warning: Vertex outside mesh"), 1);
    EXPECT_TRUE(mesh.elementQueue.empty());
    EXPECT_TRUE(mesh.faceQueue.empty());
    EXPECT_EQ(CheckMesh(mesh), "");
    // The side faces were split: vertices were added on the +x side.
    int onSide = 0;
    for (const MeshVertex& v : mesh.vertices)
        if (v.position.x == X && v.position.y != X && v.position.y != -X) ++onSide;
    EXPECT_GT(onSide, 0);
}

TEST_F(Refinement, ClearingContinueFlagFromAnotherThreadStopsRefinement) {
    // Progress texts come from the refinement loop every 100 insertions; the third one lets another
    // thread clear the flag, as the Break Mesh Generation command does.
    struct BreakingHost : RecordingHost {
        std::mutex m;
        std::condition_variable cv;
        int texts = 0;
        void postStatus(int part, std::string_view text) override {
            RecordingHost::postStatus(part, text);
            std::lock_guard lock(m);
            ++texts;
            cv.notify_all();
        }
    } breaking;
    Mesh big{Reporter{&breaking, nullptr}};
    big.meshSize = {1, 1, 1};
    big.volumeBound = 1e30;
    big.angleRatio = 1e30;
    BuildAirBox(big);
    big.volumeBound = 1e6; // tens of millions of elements: far more than the test waits for
    big.angleRatio = 2.0;
    big.elements.forEach([&](ElementId e) { QualityTest(big, e); });
    big.progressTarget = true;
    std::thread breaker([&] {
        std::unique_lock lock(breaking.m);
        breaking.cv.wait(lock, [&] { return breaking.texts >= 3; });
        big.continueFlag = false;
    });
    const auto start = std::chrono::steady_clock::now();
    RefineQueue(big);
    breaker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_FALSE(big.continueFlag);
    EXPECT_FALSE(big.elementQueue.empty());
    EXPECT_EQ(CheckMesh(big), "");
    // The passes stop at once as well.
    EXPECT_FALSE(SliverPass(big));
}

TEST_F(Refinement, AnisotropicPass) {
    build(1e30, 1e30, 200);
    mesh.volumeBound = 1e11;
    // Constant 0 switches the pass off.
    EXPECT_FALSE(AnisotropicPass(mesh));
    EXPECT_TRUE(queued().empty());
    // Constant 1: the plain volume test, within the distance R = MeshScale x largest half-extent.
    mesh.anisotropicConstant = 1.0;
    mesh.anisotropicPower = 3.0;
    std::vector<ElementId> expected;
    auto centroidDistance = [&](const Tetrahedron& t) {
        return Length((P(mesh, t.v[0]) + P(mesh, t.v[1]) + P(mesh, t.v[2]) + P(mesh, t.v[3])) * 0.25);
    };
    mesh.elements.forEach([&](ElementId e) {
        const Tetrahedron& t = mesh.elements[e];
        if (t.determinant > 1e11 && centroidDistance(t) < X) expected.push_back(e);
    });
    std::sort(expected.begin(), expected.end());
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(AnisotropicPass(mesh));
    EXPECT_EQ(queued(), expected);
    // Constant 0.25, power 1: the bound grows linearly from a quarter at the origin to the full bound at R.
    clearQueue();
    mesh.anisotropicConstant = 0.25;
    mesh.anisotropicPower = 1.0;
    expected.clear();
    mesh.elements.forEach([&](ElementId e) {
        const Tetrahedron& t = mesh.elements[e];
        const double d = centroidDistance(t);
        if (d < X && (0.25 + 0.75 * d / X) * 1e11 < t.determinant) expected.push_back(e);
    });
    std::sort(expected.begin(), expected.end());
    EXPECT_TRUE(AnisotropicPass(mesh));
    EXPECT_EQ(queued(), expected);
}

TEST_F(Refinement, MaterialPassUsesTheBreakFractionOfPaintedElements) {
    build(1e30, 1e30, 100);
    mesh.volumeBound = 4e11;
    // Elements with an even id have a material of BreakFraction 0.5; the others have none.
    auto fraction = [](ElementId e, double& f) {
        f = 0.5;
        return e % 2 == 0;
    };
    std::vector<ElementId> expected;
    mesh.elements.forEach([&](ElementId e) {
        if (e % 2 == 0 && mesh.elements[e].determinant > 2e11) expected.push_back(e);
    });
    std::sort(expected.begin(), expected.end());
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(MaterialPass(mesh, fraction));
    EXPECT_EQ(queued(), expected);
    clearQueue();
    EXPECT_FALSE(MaterialPass(mesh, [](ElementId, double&) { return false; }));
}

TEST_F(Refinement, SliverPassMeasuresOnlyV3OverItsBase) {
    // Free-standing elements: V3 at height h over V0 V1 V2.
    mesh.volumeBound = 1e30;
    mesh.angleRatio = 1e30;
    auto element = [&](double h, const Vec3& v2) {
        const Vec3 p[4] = {{0, 0, 0}, {100, 0, 0}, v2, {30, 30, h}};
        VertexId v[4];
        for (int i = 0; i < 4; ++i) v[i] = AddVertex(mesh, p[i]);
        const FaceId f0 = AddFace(mesh, 0, v[1], v[2], v[3]), f1 = AddFace(mesh, 0, v[0], v[2], v[3]);
        const FaceId f2 = AddFace(mesh, 0, v[0], v[1], v[3]), f3 = AddFace(mesh, 0, v[0], v[1], v[2]);
        return AddElement(mesh, {v[0], v[1], v[2], v[3]}, {f0, f1, f2, f3});
    };
    const ElementId high = element(0.2, {0, 100, 0});
    const ElementId low = element(0.05, {0, 100, 0});
    clearQueue();
    ASSERT_EQ(mesh.elements[high].v[3], static_cast<VertexId>(3)); // positively ordered as given
    EXPECT_TRUE(SliverPass(mesh));
    EXPECT_EQ(queued(), std::vector<ElementId>{low});
    clearQueue();
    mesh.elements.erase(low);
    EXPECT_FALSE(SliverPass(mesh));
}

} // namespace
} // namespace fw
