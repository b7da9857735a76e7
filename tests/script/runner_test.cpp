// The runner: ScriptRun with parameters and results, nesting, the worker thread, Pause and Stop.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "script_fixture.h"

namespace fw {
namespace {

using namespace std::chrono_literals;

// Gives each test a directory named after it for the script files that ScriptRun opens, so tests
// of different names do not touch each other's files. The directory and its contents are removed
// after the test.
struct RunnerTest : ::testing::Test {
    std::filesystem::path dir;
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("fluxwise_runner_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // The temporary stream is destroyed at the end of its statement, which flushes and closes the
    // file before its path is returned. Binary mode keeps line ends as given.
    std::string write(const std::string& name, const std::string& text) {
        std::string p = (dir / name).string();
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    // Polls every 5 ms and gives up with false after the limit, so a worker that hangs fails the
    // test instead of blocking it. The condition is tested before the clock, so one that already
    // holds returns true at once. The steady clock is not moved by changes of the system time.
    static bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
};

// Parameters are read in the order of the call: a gets 5 and b gets 7. ScriptParams is read first
// and gives 2, the number passed, and the result 12 comes back as the value of the ScriptRun call.
TEST_F(RunnerTest, ScriptRunPassesParametersAndReturnsTheResult) {
    std::string add = write("add.txt", "n = ScriptParams(); Print(n); a = ScriptGetParam(); b = ScriptGetParam();"
                                       " ScriptReturn(a + b);");
    testing::ScriptFixture f;
    ASSERT_TRUE(f.run("r = ScriptRun(\"" + add + "\", 5, 7); Print(r);"));
    EXPECT_EQ(f.lines(), (std::vector<std::string>{"> (float):2.0000", "> (float):12.0000"}));
    EXPECT_TRUE(f.texts().empty());
}

// Traced from the outside: level1 gets 1 and passes 2, level2 gets 2 and passes 3, level3 returns
// 6, level2 hands it on and level1 adds 100, which gives 106. The outermost script was given no
// parameters, so its own ScriptParams is 0 even after the nested runs.
TEST_F(RunnerTest, NestedSeveralLevelsDeep) {
    // Each level passes its parameter plus one to the next; the innermost doubles it.
    write("level3.txt", "x = ScriptGetParam(); ScriptReturn(x * 2);");
    write("level2.txt", "x = ScriptGetParam(); y = ScriptRun(\"" + (dir / "level3.txt").string() +
                            "\", x + 1); ScriptReturn(y);");
    std::string l1 = write("level1.txt", "x = ScriptGetParam(); y = ScriptRun(\"" + (dir / "level2.txt").string() +
                                             "\", x + 1); ScriptReturn(y + 100);");
    testing::ScriptFixture f;
    ASSERT_TRUE(f.run("r = ScriptRun(\"" + l1 + "\", 1); Print(r); Print(ScriptParams());"));
    EXPECT_EQ(f.lines(), (std::vector<std::string>{"> (float):106.0000", "> (float):0.0000"}));
    EXPECT_TRUE(f.texts().empty());
}

// The nested script takes the 5 and leaves the 7. Without a ScriptReturn that leftover becomes the
// value of the call, so r is 7. The message about the stack comes once, at the end of the nested
// run, since the assignment to r then empties it.
TEST_F(RunnerTest, UnreadParametersStayOnTheStack) {
    std::string one = write("one.txt", "a = ScriptGetParam();");
    testing::ScriptFixture f;
    ASSERT_TRUE(f.run("r = ScriptRun(\"" + one + "\", 5, 7); Print(r);"));
    EXPECT_EQ(f.lines(), std::vector<std::string>{"> (float):7.0000"});
    EXPECT_EQ(f.texts(), std::vector<std::string>{"COM: \nTerminating with non-zero stack depth 'Top item (stack depth: "
                                                  "1): Type: 1; Value: 7.0000; '"});
}

TEST_F(RunnerTest, GetParamOnAnEmptyStackWarnsAndGivesZero) {
    std::string p = write("p.txt", "a = ScriptGetParam(); Print(a);");
    testing::ScriptFixture f;
    ASSERT_TRUE(f.run("ScriptRun(\"" + p + "\");"));
    // This warning goes to the output window as a line, not to a message that has to be answered,
    // and the run continues with 0.
    EXPECT_EQ(f.lines(),
              (std::vector<std::string>{"Mesh --> Warning: Cannot return script parameter", "> (float):0.0000"}));
}

// A file that cannot be opened or compiled ends the calling script too, so Print(1) is not
// reached. The specific cause is reported first, then the error of ScriptRun. A new fixture for
// each case keeps the recorded messages apart.
TEST_F(RunnerTest, MissingOrBrokenFilesStopTheCaller) {
    std::string missing = (dir / "missing.txt").string();
    testing::ScriptFixture f;
    ASSERT_TRUE(f.run("ScriptRun(\"" + missing + "\"); Print(1);"));
    EXPECT_TRUE(f.lines().empty());
    EXPECT_EQ(f.texts(), (std::vector<std::string>{"Cannot open file " + missing + "!",
                                                   "COM: Error\nCannot read file '" + missing + "'",
                                                   "COM: \nExecution terminated"}));
    EXPECT_EQ(f.host.messages()[0].caption, "Fluxwise");
    EXPECT_EQ(f.host.messages()[0].icon, Icon::Error);

    std::string broken = write("broken.txt", "x = (1;");
    testing::ScriptFixture g;
    ASSERT_TRUE(g.run("ScriptRun(\"" + broken + "\"); Print(1);"));
    ASSERT_EQ(g.texts().size(), 3u);
    EXPECT_EQ(g.host.messages()[0].caption, "Fluxwise: SCRIPT Error");
    EXPECT_EQ(g.texts()[1], "COM: Error\nCannot parse file script '" + broken + "'");

    testing::ScriptFixture h;
    // A number is not converted to a file name.
    ASSERT_TRUE(h.run("ScriptRun(5);"));
    EXPECT_EQ(h.texts()[0], "COM: Error\nCannot convert param1 ('Filename') in 'ScriptRun' to data type");
}

// Unlike a file that cannot be read, an error while the nested script executes ends just that
// script. lastRunTerminated describes the outer run, which finished normally, so it must be false
// again by then.
TEST_F(RunnerTest, AnErrorInTheNestedScriptLetsTheCallerGoOn) {
    std::string bad = write("bad.txt", "Solve();");
    testing::ScriptFixture f;
    ASSERT_TRUE(f.run("ScriptRun(\"" + bad + "\"); Print(\"after\");"));
    EXPECT_EQ(f.lines(), std::vector<std::string>{"> (data):after"});
    EXPECT_FALSE(f.runner.lastRunTerminated);
}

// The call that passes the limit of 64 levels fails and terminates the script that made it. Its
// callers carry on and finish normally, so there is one error, one termination message and a
// single "done" from the outermost script.
TEST_F(RunnerTest, AScriptThatRunsItselfEndsWithAClearError) {
    std::string self = (dir / "self.txt").string();
    write("self.txt", "ScriptRun(\"" + self + "\");");
    testing::ScriptFixture f;
    ASSERT_TRUE(f.run("ScriptRun(\"" + self + "\"); Print(\"done\");"));
    EXPECT_EQ(f.lines(), std::vector<std::string>{"> (data):done"});
    auto texts = f.texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "COM: Error\nScriptRun nested deeper than 64 levels '" + self + "'");
    EXPECT_EQ(texts[1], "COM: \nExecution terminated");
}

TEST_F(RunnerTest, MeshStateTravelsThroughNestedRuns) {
    std::string reset = write("reset.txt", "Reset(1);");
    testing::ScriptFixture f;
    // The flags start as true so that the Reset in the nested script has something to clear. The
    // nested run works on the caller's session, so the change must be visible here.
    f.session.meshStarted = f.session.meshBuilt = f.session.solved = true;
    ASSERT_TRUE(f.run("ScriptRun(\"" + reset + "\");"));
    EXPECT_FALSE(f.session.meshStarted);
    EXPECT_FALSE(f.session.meshBuilt);
    EXPECT_FALSE(f.session.solved);
}

TEST_F(RunnerTest, StopFromAnotherThreadEndsTheRunAfterItsInstruction) {
    testing::ScriptFixture f;
    // The loop is far too long to finish within the time limits below, so the worker can end in
    // time only through the stop.
    f.runner.text = "x = 0; while(x < 1000000000){x++;} Print(\"never\");";
    ASSERT_TRUE(StartScript(f.runner));
    EXPECT_FALSE(StartScript(f.runner)); // a second Run while running starts nothing
    ASSERT_TRUE(WaitUntil([&] { return f.runner.running.load(); }));
    // Gives the worker time to be inside the loop, in contrast to the next test, which stops it at
    // once.
    std::this_thread::sleep_for(20ms);
    StopScript(f.runner);
    ASSERT_TRUE(WaitUntil([&] { return !f.runner.workerAlive.load(); }, 2000ms));
    // The output and statuses are read after the worker is finished, so the checks do not race
    // with it.
    WaitForScript(f.runner);
    EXPECT_TRUE(f.lines().empty());
    auto statuses = f.host.statuses();
    // A stopped run reports the same two statuses as a complete one: Started and then Finished.
    ASSERT_EQ(statuses.size(), 2u);
    std::string n = std::to_string(f.session.number);
    EXPECT_EQ(statuses[0], std::make_pair(0, "Session " + n + "; Script: Started"));
    EXPECT_EQ(statuses[1], std::make_pair(0, "Session " + n + "; Script: Finished"));
}

TEST_F(RunnerTest, AStopRightAfterRunIsNotLost) {
    testing::ScriptFixture f;
    f.runner.text = "x = 0; while(x < 1000000000){x++;}";
    ASSERT_TRUE(StartScript(f.runner));
    // No wait for running here: the stop may arrive before the worker has begun to execute, and
    // starting up must not clear the request.
    StopScript(f.runner);
    ASSERT_TRUE(WaitUntil([&] { return !f.runner.workerAlive.load(); }, 2000ms));
    WaitForScript(f.runner);
    // A Run while the stopped thread still lives would have compiled over its program.
    f.runner.text = "Print(1);";
    // The same runner must accept a new run, and the earlier stop request must not end it.
    ASSERT_TRUE(StartScript(f.runner));
    WaitForScript(f.runner);
    EXPECT_EQ(f.lines(), std::vector<std::string>{"> (float):1.0000"});
}

// A paused worker stays alive and waits. Stop has to reach it in that state as well, without a
// resume first.
TEST_F(RunnerTest, PauseHoldsTheRunAndStopEndsIt) {
    testing::ScriptFixture f;
    f.runner.text = "x = 0; while(x < 1000000000){x++;}";
    ASSERT_TRUE(StartScript(f.runner));
    ASSERT_TRUE(WaitUntil([&] { return f.runner.running.load(); }));
    PauseScript(f.runner);
    EXPECT_TRUE(f.runner.paused);
    // Long enough for a worker that wrongly ended on Pause to be noticed by the next check.
    std::this_thread::sleep_for(150ms);
    EXPECT_TRUE(f.runner.workerAlive);
    StopScript(f.runner);
    ASSERT_TRUE(WaitUntil([&] { return !f.runner.workerAlive.load(); }, 2000ms));
    WaitForScript(f.runner);
    EXPECT_EQ(f.host.statuses().back().second, "Session " + std::to_string(f.session.number) + "; Script: Finished");
}

// 14~ in the nested script sets paused on the outer runner, which is how the test knows that the
// halt was reached. Pause then works as a switch: a second pause resumes the nested script, and
// the caller goes on after it.
TEST_F(RunnerTest, HaltInANestedScriptIsResumedByPauseAndEndedByStop) {
    std::string halt = write("halt.txt", "14~; Print(\"resumed\");");
    {
        testing::ScriptFixture f;
        f.runner.text = "ScriptRun(\"" + halt + "\"); Print(\"caller\");";
        ASSERT_TRUE(StartScript(f.runner));
        // Resuming before the halt is reached would pause the run instead, so this wait has to
        // come first.
        ASSERT_TRUE(WaitUntil([&] { return f.runner.paused.load(); }));
        PauseScript(f.runner); // Pause again resumes
        ASSERT_TRUE(WaitUntil([&] { return !f.runner.workerAlive.load(); }, 2000ms));
        WaitForScript(f.runner);
        EXPECT_EQ(f.lines(), (std::vector<std::string>{"Debug --> * Execution Halted * ", "> (data):resumed",
                                                       "> (data):caller"}));
    }
    {
        testing::ScriptFixture f;
        f.runner.text = "ScriptRun(\"" + halt + "\"); Print(\"caller\");";
        ASSERT_TRUE(StartScript(f.runner));
        ASSERT_TRUE(WaitUntil([&] { return f.runner.paused.load(); }));
        StopScript(f.runner);
        ASSERT_TRUE(WaitUntil([&] { return !f.runner.workerAlive.load(); }, 2000ms));
        WaitForScript(f.runner);
        // Stop ends the nested script and its caller together, so neither "resumed" nor "caller"
        // is printed.
        EXPECT_EQ(f.lines(), std::vector<std::string>{"Debug --> * Execution Halted * "});
    }
}

// The text is compiled before a worker is started, so a syntax error makes StartScript return
// false with no thread alive and no Started status sent.
TEST_F(RunnerTest, ACompileErrorStartsNothing) {
    testing::ScriptFixture f;
    f.runner.text = "x = (1;";
    EXPECT_FALSE(StartScript(f.runner));
    EXPECT_FALSE(f.runner.workerAlive);
    EXPECT_TRUE(f.host.statuses().empty());
}

} // namespace
} // namespace fw
