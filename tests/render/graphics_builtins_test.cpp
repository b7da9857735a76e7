// The script graphics built-ins through scripts: what list 4 holds after a drawing, when it is
// replaced, and the redraw handshake of Refresh with a frame timer.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "session/display_rebuild.h"
#include "render/render_settings.h"
#include "script/builtin_frame.h"
#include "script/script_fixture.h"

namespace fw {
namespace {

using fw::testing::ScriptFixture;

// A compact text of a list: one word per command.
std::string Text(const DrawList& l) {
    std::string out;
    for (const DrawCommand& c : l.commands) {
        char word[96];
        switch (c.op) {
        case DrawOp::PointSize: std::snprintf(word, sizeof word, "point%g ", c.v[0]); break;
        case DrawOp::LineWidth: std::snprintf(word, sizeof word, "line%g ", c.v[0]); break;
        case DrawOp::Colour:
            std::snprintf(word, sizeof word, "rgba(%g,%g,%g,%g) ", c.v[0], c.v[1], c.v[2], c.v[3]);
            break;
        case DrawOp::Begin: std::snprintf(word, sizeof word, "begin%d ", c.i); break;
        case DrawOp::End: std::snprintf(word, sizeof word, "end "); break;
        case DrawOp::Vertex: std::snprintf(word, sizeof word, "v(%g,%g,%g) ", c.v[0], c.v[1], c.v[2]); break;
        default: std::snprintf(word, sizeof word, "op%d ", int(c.op)); break;
        }
        out += word;
    }
    return out;
}

std::string ScriptList(ScriptFixture& f) {
    std::lock_guard lock(f.session.view->mutex);
    return Text(f.session.view->lists[kScriptList].list);
}

const std::string kPolygon = std::to_string(int(Primitive::Polygon)),
                  kLines = std::to_string(int(Primitive::Lines)),
                  kPoints = std::to_string(int(Primitive::Points)),
                  kLoop = std::to_string(int(Primitive::LineLoop));

TEST(GraphicsBuiltins, ListFourHoldsTheDrawingInDisplayUnitsWithItsStates) {
    ScriptFixture f;
    ASSERT_TRUE(
        f.run("GraphicsStart();"
              "GraphicsGLBegin(2, [1,0,0]); GraphicsGLVertex([0.01,0,0]); GraphicsGLVertex([0,0.02,0]);"
              "GraphicsGLVertex([0,0,0.03]); GraphicsGLEnd();"
              "GraphicsGLBegin(1.7); GraphicsGLVertex([0,0,0]); GraphicsGLVertex([1,1,1]); GraphicsGLEnd();"
              "GraphicsGLBegin(3, [0,0.5,1]); GraphicsGLEnd();"
              "GraphicsGLBegin(0); GraphicsGLEnd();"
              "GraphicsGLBegin(4, [0,1,0]); GraphicsGLVertex([5,5,5]); GraphicsGLEnd();"
              "GraphicsGLBegin(-1); GraphicsGLVertex([5,5,5]); GraphicsGLEnd();"
              "GraphicsEnd();"));
    EXPECT_TRUE(f.texts().empty());
    // Types are truncated (1.7 is lines); an unknown type begins nothing and its vertices draw nothing.
    EXPECT_EQ(ScriptList(f), "point4 line2 rgba(1,0,0,1) begin" + kPolygon +
                                 " v(1,0,0) v(0,2,0) v(0,0,3) end " + "rgba(0,0,0,1) begin" + kLines +
                                 " v(0,0,0) v(100,100,100) end " + "rgba(0,0.5,1,1) begin" + kLoop +
                                 " end rgba(0,0,0,1) begin" + kPoints +
                                 " end rgba(0,1,0,1) rgba(0,0,0,1) point1 line1 ");
    EXPECT_TRUE(f.session.view->settings.scriptListOpen);
}

TEST(GraphicsBuiltins, TheListIsReplacedWhenClosedAndOnlyAnOpenListIsClosed) {
    ScriptFixture f;
    // GraphicsEnd in a fresh Session changes nothing; drawing outside GraphicsStart records nothing.
    ASSERT_TRUE(f.run("GraphicsEnd(); GraphicsGLBegin(0); GraphicsGLVertex([1,0,0]); GraphicsGLEnd();"));
    EXPECT_EQ(ScriptList(f), "");
    EXPECT_EQ(f.session.view->lists[kScriptList].version, f.session.view->lists[kMeshList].version);
    ASSERT_TRUE(f.run("GraphicsStart(); GraphicsGLBegin(0); GraphicsGLVertex([0.01,0,0]); GraphicsGLEnd(); "
                      "GraphicsEnd();"));
    const std::string first = ScriptList(f);
    // While a drawing is open the old one stays; a primitive left open ends with the list.
    ASSERT_TRUE(f.run("GraphicsStart(); GraphicsGLBegin(1); GraphicsGLVertex([0.02,0,0]);"));
    EXPECT_EQ(ScriptList(f), first);
    ASSERT_TRUE(f.run("GraphicsGLVertex([0.03,0,0]); GraphicsEnd();"));
    EXPECT_EQ(ScriptList(f),
              "point4 line2 rgba(0,0,0,1) begin" + kLines + " v(2,0,0) v(3,0,0) end point1 line1 ");
    // A view reset deletes the list; a drawing the reset interrupted is not stored.
    ASSERT_TRUE(
        f.run("GraphicsStart(); GraphicsGLBegin(0); Reset(); GraphicsGLVertex([0.01,0,0]); GraphicsEnd();"));
    EXPECT_EQ(ScriptList(f), "");
    // Three arrays of length 0 add no vertex.
    ASSERT_TRUE(f.run("GraphicsStart(); GraphicsGLBegin(0);"));
    OperandStack stack;
    for (int i = 0; i < 3; ++i) stack.push(ScriptValue::MakeArray("a", {}));
    EXPECT_TRUE(CallBuiltin(f.runner, "GraphicsGLVertexArray", stack));
    ASSERT_TRUE(f.run("GraphicsEnd();"));
    EXPECT_EQ(ScriptList(f), "point4 line2 rgba(0,0,0,1) begin" + kPoints + " end point1 line1 ");
}

// A script run on its worker thread, as the Run command starts it.
struct Worker {
    ScriptFixture f;
    // framesServed: a frame timer serves the view's redraw requests.
    Worker(const std::string& text, bool framesServed) {
        f.session.view->display.framesServed = framesServed;
        f.runner.text = text;
        EXPECT_TRUE(StartScript(f.runner));
    }
    ~Worker() { WaitForScript(f.runner); }
};

TEST(GraphicsBuiltins, RefreshWaitsUntilTheTimerHasDrawnOrTheScriptStops) {
    using namespace std::chrono;
    {
        // No frame timer (a batch run): nothing to wait for.
        Worker w("Refresh(); RefreshStructures(); Print(1);", false);
        WaitForScript(w.f.runner);
        EXPECT_EQ(w.f.lines(), std::vector<std::string>{"> (float):1.0000"});
    }
    {
        Worker w("Refresh(); Print(1); RefreshStructures(); Print(2);", true);
        ScriptRunner& r = w.f.runner;
        // The timer's part: draw (here: look at the lists) once both lists are ready, then clear the flag.
        for (int served = 0; served < 2;) {
            std::this_thread::sleep_for(milliseconds(50));
            if (!r.redrawRequested) continue;
            EXPECT_EQ(w.f.lines().size(), static_cast<std::size_t>(served)); // the script waits
            if (!w.f.session.view->structuresReady || !w.f.session.view->fieldReady) continue;
            r.redrawRequested = false;
            ++served;
        }
        WaitForScript(r);
        EXPECT_EQ(w.f.lines(), (std::vector<std::string>{"> (float):1.0000", "> (float):2.0000"}));
    }
    {
        // Nobody draws: Stop ends the wait and the script.
        Worker w("Refresh(); Print(1);", true);
        while (!w.f.runner.redrawRequested) std::this_thread::sleep_for(milliseconds(5));
        std::this_thread::sleep_for(milliseconds(150));
        EXPECT_TRUE(w.f.runner.workerAlive);
        const auto t0 = steady_clock::now();
        StopSession(w.f.session);
        WaitForScript(w.f.runner);
        EXPECT_LT(steady_clock::now() - t0, milliseconds(1000));
        EXPECT_TRUE(w.f.lines().empty());
    }
}

} // namespace
} // namespace fw
