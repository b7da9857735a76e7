// Rebuilds asked for on the user-interface thread while a script runs: deferred while the script may
// change the Mesh, served once it has ended; the slice job off the user-interface thread; and the
// worker's own rebuilds racing with frames. Its ThreadSanitizer run: scripts/tsan-display.sh.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "session/display_rebuild.h"
#include "render/render_settings.h"
#include "render/scene.h"
#include "script/script_fixture.h"

namespace fw {
namespace {

using namespace std::chrono;
using fw::testing::ScriptFixture;

// A magnet and an iron plate, meshed finely enough that MeshBuild takes a while, with rebuilds of the
// worker before and after it.
const char* kDevice = R"(
AddMaterial("Air", 1, [0,0,0], [0,0,0]);
AddMaterial("Magnet", 1.05, [0,0,0], [0,0,1.2], [1,0,0]);
AddMaterial("Iron", 1000, [0,0,0], [0,0,0], [0.4,0.4,0.8]);
SetGlobal("MESH_SIZE", [0.05,0.05,0.05]);
SetGlobal("MESH_VOLUME_BOUND", 0.0000001);
SetGlobal("MESH_ANGLE_RATIO", 2);
SetGlobal("GRAPHICS_SLICE_N", 4);
CreateQuad(1, [-0.005,-0.005,-0.005], [0.005,-0.005,-0.005], [-0.005,0.005,-0.005], [0.005,0.005,-0.005],
              [-0.005,-0.005,0.005], [0.005,-0.005,0.005], [-0.005,0.005,0.005], [0.005,0.005,0.005], 1);
CreateChargeQuad(1, [0.02,0.02,0.02], [0.03,0.02,0.02], [0.02,0.03,0.02], [0.03,0.03,0.02],
              [0.02,0.02,0.03], [0.03,0.02,0.03], [0.02,0.03,0.03], [0.03,0.03,0.03], 1);
RefreshStructures();
CreateQuad(2, [-0.015,-0.015,0.01], [0.015,-0.015,0.01], [-0.015,0.015,0.01], [0.015,0.015,0.01],
              [-0.015,-0.015,0.013], [0.015,-0.015,0.013], [-0.015,0.015,0.013], [0.015,0.015,0.013], 2);
MeshBuild();
Refresh();
)";

std::uint64_t Version(const GlView& v, int list) {
    std::lock_guard lock(v.mutex);
    return v.lists[list].version;
}

TEST(DisplayRebuild, RequestsWaitForTheScriptAndFramesNeverSeeAHalfBuiltList) {
    ScriptFixture f;
    Session& s = f.session;
    GlView& view = *s.view;
    f.runner.text = kDevice;
    ASSERT_TRUE(StartScript(f.runner));
    // The user-interface thread's part: ask for every rebuild, serve requests, draw frames.
    int frames = 0, deferred = 0;
    while (f.runner.workerAlive) {
        const bool changed = RequestDisplayRebuild(s, kRebuildStructures | kRebuildField);
        // Nothing that reads the Mesh runs on this thread, nor on the slice job, while the script may
        // change it (a worker alive now was alive during the request).
        if (f.runner.workerAlive) {
            EXPECT_FALSE(changed);
            EXPECT_FALSE(DisplayJobRunning(s));
            ++deferred;
        }
        const DrawList frame = BuildViewFrame(view);
        EXPECT_FALSE(frame.empty());
        ++frames;
        std::this_thread::sleep_for(milliseconds(5));
    }
    WaitForScript(f.runner);
    EXPECT_GT(deferred, 3);
    EXPECT_GT(frames, 3);
    ASSERT_TRUE(f.texts().empty()) << f.texts()[0];
    // The worker's Refresh covered the requests made before it; what came later is served now: the
    // structures at once, the slice on the job's thread.
    const std::uint64_t structures = Version(view, kStructureList);
    EXPECT_GT(structures, 0u);
    s.view->display.pending |= kRebuildStructures | kRebuildField;
    EXPECT_TRUE(ServeDisplayRequests(s));
    EXPECT_GT(Version(view, kStructureList), structures);
    EXPECT_TRUE(DisplayJobRunning(s));
    const auto t0 = steady_clock::now();
    while (DisplayJobRunning(s) && steady_clock::now() - t0 < seconds(30)) {
        ServeDisplayRequests(s);
        BuildViewFrame(view);
        std::this_thread::sleep_for(milliseconds(2));
    }
    EXPECT_FALSE(DisplayJobRunning(s));
    EXPECT_EQ(s.view->display.pending, 0u);
    EXPECT_TRUE(view.structuresReady);
    EXPECT_TRUE(view.fieldReady);
    {
        std::lock_guard lock(view.mutex);
        EXPECT_EQ(view.settings.sliceValues.size(), 16u * 16u);
        EXPECT_FALSE(view.lists[kStructureList].list.empty());
        EXPECT_FALSE(view.lists[kSliceList].list.empty());
    }
}

TEST(DisplayRebuild, RunBreaksOffASliceJobAndKeepSliceNeedsNoIdleMesh) {
    ScriptFixture f;
    Session& s = f.session;
    ASSERT_TRUE(f.run("AddMaterial(\"M\", 1, [0,0,0], [0,0,1.2], [1,0,0]);"
                      "CreateChargeQuad(0, [0,0,0], [0.01,0,0], [0,0.01,0], [0.01,0.01,0],"
                      "[0,0,0.01], [0.01,0,0.01], [0,0.01,0.01], [0.01,0.01,0.01], 1);"
                      "SetGlobal(\"GRAPHICS_SLICE_N\", 9);"));
    // A large slice of charge sheets takes long; Run's StopDisplayJob ends it at once and restores the
    // continue flags.
    EXPECT_FALSE(RequestDisplayRebuild(s, kRebuildField));
    EXPECT_TRUE(DisplayJobRunning(s));
    const auto t0 = steady_clock::now();
    StopDisplayJob(s);
    EXPECT_LT(steady_clock::now() - t0, seconds(5));
    EXPECT_FALSE(DisplayJobRunning(s));
    EXPECT_TRUE(s.solver->continueFlag);
    EXPECT_TRUE(s.mesh->continueFlag);
    EXPECT_TRUE(s.view->fieldReady);
    // With a script running (here waiting in Refresh for a frame nobody draws), the kept slice is
    // redrawn at once (it reads no Mesh); element mode waits.
    s.view->display.framesServed = true;
    f.runner.text = "Refresh();";
    f.runner.redrawRequested = false; // the frame timer has drawn the end of the last run
    ASSERT_TRUE(StartScript(f.runner));
    while (!f.runner.redrawRequested) std::this_thread::sleep_for(milliseconds(1));
    const std::uint64_t slice = Version(*s.view, kSliceList);
    EXPECT_TRUE(RequestDisplayRebuild(s, kRebuildFieldKeepSlice));
    EXPECT_GT(Version(*s.view, kSliceList), slice);
    {
        std::lock_guard lock(s.view->mutex);
        s.view->settings.useSlice = false;
    }
    EXPECT_FALSE(RequestDisplayRebuild(s, kRebuildFieldKeepSlice));
    EXPECT_EQ(s.view->display.pending, unsigned(kRebuildFieldKeepSlice));
    StopSession(s);
    WaitForScript(f.runner);
    EXPECT_TRUE(ServeDisplayRequests(s));
    EXPECT_EQ(s.view->display.pending, 0u);
}

} // namespace
} // namespace fw

namespace fw {
namespace {

// The field display after a MeshSolve that did not finish: the slice holds no finite-element field (only
// charge sheets would count) and the status bar says so once; a finished solve is shown again.
TEST(DisplayRebuild, AnUnfinishedSolveIsNotShownAndTheStatusBarSaysSoOnce) {
    ScriptFixture f;
    Session& s = f.session;
    ASSERT_TRUE(f.run(R"(
AddMaterial("Air", 1, [0,0,0], [0,0,0]);
AddMaterial("Magnet", 1, [0,0,0], [0,0,1.2], [1,0,0]);
SetGlobal("MESH_SIZE", [0.05,0.05,0.05]);
SetGlobal("MESH_VOLUME_BOUND", 0.000001);
SetGlobal("MESH_ANGLE_RATIO", 2);
SetGlobal("GRAPHICS_SLICE_N", 3);
SetGlobal("GRAPHICS_SLICE_O", [-0.02,-0.02,0.008]);
SetGlobal("GRAPHICS_SLICE_A", [0.02,-0.02,0.008]);
SetGlobal("GRAPHICS_SLICE_B", [-0.02,0.02,0.008]);
CreateQuad(1, [-0.005,-0.005,-0.005], [0.005,-0.005,-0.005], [-0.005,0.005,-0.005], [0.005,0.005,-0.005],
              [-0.005,-0.005,0.005], [0.005,-0.005,0.005], [-0.005,0.005,0.005], [0.005,0.005,0.005], 1);
MeshBuild();
MeshSolve();
)"));
    {
        std::lock_guard lock(s.view->mutex);
        s.view->settings.useSlice = true;
    }
    auto sliceMax = [&] {
        RebuildFieldLists(s, f.session.solved, false);
        std::lock_guard lock(s.view->mutex);
        double m = 0;
        for (double v : s.view->settings.sliceValues) m = std::max(m, std::fabs(v));
        return m;
    };
    const std::string notice = "Field display: no finite-element field, the last MeshSolve did not finish";
    auto notices = [&] {
        int n = 0;
        for (const auto& [part, text] : f.host.statuses()) n += part == 2 && text == notice;
        return n;
    };
    ASSERT_TRUE(s.solver->solutionFinished) << (f.texts().empty() ? "" : f.texts()[0]);
    EXPECT_GT(sliceMax(), 0.05); // the magnet's field 3 mm above it
    EXPECT_EQ(notices(), 0);
    ASSERT_TRUE(f.run("ResetMaterials();\nMeshSolve();")); // every element lacks its material
    ASSERT_FALSE(s.solver->solutionFinished);
    EXPECT_EQ(sliceMax(), 0.0);
    EXPECT_EQ(sliceMax(), 0.0);
    EXPECT_EQ(notices(), 1);
    s.solver->continueFlag = true; // as the next Run sets it after the material error cleared it
    ASSERT_TRUE(f.run(R"(AddMaterial("Air", 1, [0,0,0], [0,0,0]);
AddMaterial("Magnet", 1, [0,0,0], [0,0,1.2], [1,0,0]);
MeshSolve();)"));
    EXPECT_GT(sliceMax(), 0.05);
    EXPECT_EQ(notices(), 1);
}

} // namespace
} // namespace fw
