// Running scripts from the script window: output lines, boxes that block the worker until answered,
// closing a Session while its script runs or waits, the busy icon and redraws on request.
#include "app/gui_fixture.h"

namespace fw {
namespace {

using testing::BoxAnswerer;
using testing::Shell;
using testing::WaitFor;

TEST(Run, OutputLinesArriveInOrderAndTheStatusFollows) {
    Shell shell;
    AppSession& s = shell.first();
    shell.typeAndRun(s, "Print(1);\nfor(i=0;i<3;i++){Print(i);}\nPrint(\"done\");\n");
    ASSERT_TRUE(shell.waitIdle(s));
    ASSERT_TRUE(WaitFor([&] { return shell.output(s).size() == 5; }));
    EXPECT_EQ(shell.output(s), (QStringList{"> (float):1.0000", "> (float):0.0000", "> (float):1.0000",
                                            "> (float):2.0000", "> (data):done"}));
    // The list shows its last line.
    EXPECT_EQ(s.windows->outputList->currentRow(), 4);
    EXPECT_TRUE(WaitFor([&] {
        return shell.root().status(0) == QStringLiteral("Session %1; Script: Finished").arg(s.session->number);
    }));
    // PrintClear empties the list.
    shell.typeAndRun(s, "PrintClear();");
    ASSERT_TRUE(shell.waitIdle(s));
    EXPECT_TRUE(WaitFor([&] { return shell.output(s).isEmpty(); }));
}

// The printed values ("> " lines) of the Session's output list, from line `from` on.
QStringList Printed(Shell& shell, AppSession& s, int from = 0) {
    QStringList printed;
    const QStringList lines = shell.output(s);
    for (int i = from; i < lines.size(); ++i)
        if (lines[i].startsWith("> ")) printed << lines[i];
    return printed;
}

// Run pressed twice on the cube-magnet example: the second run starts from an empty Session (the
// example's Reset and ResetMaterials) and prints the first run's values, without a box.
TEST(Run, TheCubeMagnetExampleRunTwiceInOneSessionPrintsTheSameValues) {
    Shell shell;
    AppSession& s = shell.first();
    ASSERT_TRUE(shell.app.loadScriptFile(s, FLUXWISE_EXAMPLES "/cube_magnet.txt"));
    BoxAnswerer boxes({QMessageBox::Yes});
    QTest::mouseClick(s.windows->runButton, Qt::LeftButton);
    ASSERT_TRUE(
        WaitFor([&] { return !s.session->runner->workerAlive && !Printed(shell, s).isEmpty(); }, 120000));
    const int firstEnd = static_cast<int>(shell.output(s).size());
    const QStringList first = Printed(shell, s);
    ASSERT_EQ(first.size(), 11) << first.join("\n").toStdString();
    EXPECT_TRUE(first.back().startsWith("> (data):Largest difference: ")) << first.back().toStdString();
    QTest::mouseClick(s.windows->runButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return Printed(shell, s, firstEnd).size() >= first.size(); }, 120000));
    ASSERT_TRUE(shell.waitIdle(s, 120000));
    EXPECT_EQ(Printed(shell, s, firstEnd), first);
    EXPECT_TRUE(boxes.seen().empty()) << boxes.seen().front().text.toStdString();
}

TEST(Run, AWorkersYesNoBoxWaitsForTheAnswer) {
    struct Row {
        QMessageBox::StandardButton answer;
        QStringList lines;
        int boxes;
    };
    for (const Row& row : {Row{QMessageBox::Yes, {"> (data):after"}, 1}, Row{QMessageBox::No, {}, 2}}) {
        Shell shell;
        AppSession& s = shell.first();
        BoxAnswerer boxes({row.answer, QMessageBox::Ok});
        shell.typeAndRun(s, "x = q + 1;\nPrint(\"after\");\n");
        ASSERT_TRUE(boxes.waitFor(1));
        EXPECT_EQ(boxes.seen()[0].title, "Fluxwise: COM Warning");
        EXPECT_TRUE(boxes.seen()[0].text.endsWith("\n\nContinue Execution?"));
        ASSERT_TRUE(shell.waitIdle(s));
        QTest::qWait(100);
        EXPECT_EQ(shell.output(s), row.lines);
        ASSERT_EQ(static_cast<int>(boxes.seen().size()), row.boxes);
        if (row.boxes == 2) {
            EXPECT_EQ(boxes.seen()[1].text, "COM: \nExecution terminated");
        }
    }
}

TEST(Run, ACompileErrorStartsNothing) {
    Shell shell;
    AppSession& s = shell.first();
    BoxAnswerer boxes({QMessageBox::Ok});
    shell.typeAndRun(s, "Print(1;\n");
    ASSERT_TRUE(boxes.waitFor(1));
    EXPECT_EQ(boxes.seen()[0].title, "Fluxwise: SCRIPT Error");
    EXPECT_FALSE(s.session->runner->workerAlive);
    EXPECT_TRUE(shell.output(s).isEmpty());
}

TEST(Run, ClosingASessionWhileItsScriptRunsOrWaits) {
    Shell shell;
    AppSession& running = shell.first();
    shell.typeAndRun(running, "x=0;\nwhile(x<1){Print(x);}\n");
    ASSERT_TRUE(WaitFor([&] { return shell.output(running).size() > 10; }));
    // A second Run while running starts nothing.
    QTest::mouseClick(running.windows->runButton, Qt::LeftButton);
    AppSession& waiting = shell.app.createSession();
    {
        // This Session's worker waits for a box that nobody answers; the Session is closed while the box
        // is open (from inside the box's own event loop).
        std::chrono::steady_clock::time_point start;
        bool closed = false;
        QTimer closer;
        closer.setInterval(20);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (!closed && qobject_cast<QMessageBox*>(w) && w->isVisible()) {
                    closed = true;
                    start = std::chrono::steady_clock::now();
                    waiting.windows->scriptChild->close();
                }
            }
        });
        closer.start();
        shell.typeAndRun(waiting, "y = q;\nPrint(\"never\");\n");
        ASSERT_TRUE(WaitFor([&] { return shell.app.sessions().size() == 1; }, 10000));
        EXPECT_TRUE(closed);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
    // The box is gone with its Session.
    QTest::qWait(100);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QMessageBox*>(w) && w->isVisible());
    running.windows->scriptChild->close();
    ASSERT_TRUE(WaitFor([&] { return shell.app.sessions().empty(); }, 5000));
}

TEST(Run, TheBusyIconCyclesWhileRunningAndBlinksWhilePaused) {
    Shell shell;
    shell.app.frameTimer().stop(); // the test ticks itself
    AppSession& s = shell.first();
    ScriptRunner& r = *s.session->runner;
    shell.app.frameTick();
    EXPECT_EQ(s.windows->shownIcon, -1); // idle: nothing set
    shell.typeAndRun(s, "x=0;\nwhile(x<1){y=1;}\n");
    ASSERT_TRUE(WaitFor([&] { return r.running.load(); }));
    std::vector<int> shown;
    auto tick = [&] {
        shell.app.frameTick();
        shown.push_back(s.windows->shownIcon);
    };
    for (int i = 0; i < 5; ++i) tick();
    EXPECT_EQ(shown, (std::vector<int>{23, 24, 25, 22, 23}));
    shown.clear();
    PauseScript(r);
    for (int i = 0; i < 4; ++i) tick();
    EXPECT_EQ(shown, (std::vector<int>{26, 22, 26, 22}));
    shown.clear();
    PauseScript(r);
    for (int i = 0; i < 2; ++i) tick();
    EXPECT_EQ(shown, (std::vector<int>{23, 24}));
    BoxAnswerer boxes({QMessageBox::Ok}); // a stop in mid-expression reports the values left on the stack
    StopSession(*s.session);
    ASSERT_TRUE(shell.waitIdle(s));
    tick();
    EXPECT_EQ(s.windows->shownIcon, 22);
    EXPECT_EQ(s.windows->iconCounter, 0);
}

TEST(Run, ARedrawRequestWaitsForTheReadyFlags) {
    Shell shell;
    shell.app.frameTimer().stop();
    AppSession& s = shell.first();
    GlView& view = *s.session->view;
    ScriptRunner& r = *s.session->runner;
    r.redrawRequested = true;
    view.fieldReady = false;
    shell.app.frameTick();
    EXPECT_TRUE(r.redrawRequested); // carried over, not lost
    view.fieldReady = true;
    shell.app.frameTick();
    EXPECT_FALSE(r.redrawRequested);
    // A script's Reset asks for a redraw; the timer serves it.
    shell.app.frameTimer().start();
    shell.typeAndRun(s, "Reset();");
    ASSERT_TRUE(shell.waitIdle(s));
    EXPECT_TRUE(WaitFor([&] { return !r.redrawRequested; }, 2000));
}

} // namespace
} // namespace fw
