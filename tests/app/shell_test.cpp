// The root window, its menus, toolbar and status bar, and the two windows of a Session.
#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/gui_fixture.h"
#include "app/identifiers.h"

namespace fw {
namespace {

using testing::Shell;

// Checks the application's main window by building a new Shell in each test and then reading
// widgets, clicking them or closing them. Widgets are mostly looked up by object name or number,
// so those identifiers are part of what the tests fix. Most checks start from the first
// AppSession: its windows member leads to the widgets and its session member to the number and the
// RenderSettings, so a test can act on a widget and read the effect in the settings. Where closing
// a child or running a script may finish later, the tests run the event loop until the result
// appears, and only then look further.
TEST(Shell, RootWindowStatusBarAndTheFirstSessionsWindows) {
    Shell shell;
    RootWindow& root = shell.root();
    EXPECT_EQ(root.objectName(), "ROOT_WIN_CLS");
    // The maximised script child adds its caption, as an MDI frame does.
    EXPECT_TRUE(root.windowTitle().startsWith("Fluxwise V0.4")) << root.windowTitle().toStdString();
    AppSession& s = shell.first();
    // The number is read from the Session instead of being assumed, so the titles and status text
    // expected below hold whatever number it was given.
    const int n = s.session->number;
    EXPECT_EQ(shell.app.activeSession(), &s);
    EXPECT_EQ(root.status(0), QStringLiteral("Session %1").arg(n));
    // Three parts with right edges at 300, 600 and the window edge.
    QStatusBar* bar = shell.find<QStatusBar>(&root, ids::kStatusBar);
    ASSERT_NE(bar, nullptr);
    // Maps the point just past a label's right edge into the bar's coordinates, so it can be
    // compared with 300 and 600 even if the label sits inside another widget. mapTo needs the bar
    // to be an ancestor of the label.
    auto right = [&](int part) {
        QLabel* l = root.statusPart(part);
        return l->mapTo(bar, QPoint(l->width(), 0)).x();
    };
    EXPECT_EQ(root.status(1), "");
    EXPECT_NEAR(right(0), 300, 2);
    EXPECT_NEAR(right(1), 600, 2);
    EXPECT_NEAR(right(2), bar->width(), 24); // up to the size grip
    QToolBar* toolbar = shell.find<QToolBar>(&root, ids::kMainToolbar);
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->height(), 30);
    // In Qt a rectangle's bottom() is top + height - 1, so the + 1 means the toolbar touches the
    // menu bar without a gap. A menu bar 22 pixels high at top 0 has bottom 21, and the toolbar
    // then starts at 22.
    EXPECT_EQ(toolbar->geometry().top(), root.menuBar()->geometry().bottom() + 1);

    SessionWindows& w = *s.windows;
    EXPECT_EQ(w.renderChild->windowTitle(), QStringLiteral("Render [Session %1]").arg(n));
    EXPECT_EQ(w.scriptChild->windowTitle(), QStringLiteral("Script [Session %1]").arg(n));
    EXPECT_TRUE(w.scriptChild->isMaximized());
    EXPECT_EQ(w.renderChild->objectName(), "MDI_WIN_CLS");
    EXPECT_EQ(w.renderChild->kind(), 0);
    EXPECT_EQ(w.scriptChild->kind(), 1);
    EXPECT_EQ(root.mdiArea()->objectName(), "MDICLIENT");
    EXPECT_EQ(root.mdiArea()->subWindowList().size(), 2);
    // The render child: the view over the 22-pixel strip with its controls and texts.
    ASSERT_NE(shell.find<QWidget>(w.renderChild.data(), "RENDER_WIN_CLS"), nullptr);
    QWidget* strip = shell.find<QWidget>(w.renderChild.data(), "TOOLBAR_WIN_CLS");
    ASSERT_NE(strip, nullptr);
    // The child is given a known normal size first, and the wait lets pending resize and layout
    // events run before the strip's geometry is read.
    w.renderChild->showNormal();
    w.renderChild->resize(640, 400);
    QTest::qWait(50);
    EXPECT_EQ(strip->height(), 22);
    EXPECT_EQ(strip->geometry().top(), w.renderWindow->geometry().bottom() + 1);
    for (int id : {701, 702, 703, 704, 705, 706}) EXPECT_NE(shell.find<QToolButton>(strip, id), nullptr) << id;
    EXPECT_EQ(shell.find<QToolButton>(strip, 702)->geometry(), QRect(2, 2, 15, 15));
    EXPECT_EQ(shell.find<QToolButton>(strip, 705)->geometry(), QRect(92, 2, 15, 15));
    EXPECT_EQ(w.sliceLabel->text(), "Max: 0.50");
    EXPECT_EQ(w.clipLabel->text(), "Clip: 1");
    EXPECT_EQ(shell.find<QLabel>(strip, "RenderLabel")->text(), "Render:");
    EXPECT_EQ(w.statusText->text(), "X: 0.00; Y: 0.00; Z: -30.00; Lat: 30.00; Lng: -45.00");
    // The script window: editor, output list and the run, open and save buttons.
    QWidget* sw = shell.find<QWidget>(w.scriptChild.data(), "SCRIPT_WIN_CLS");
    ASSERT_NE(sw, nullptr);
    EXPECT_NE(shell.find<ScriptEditor>(sw, "RichEdit20A"), nullptr);
    EXPECT_NE(shell.find<QListWidget>(sw, "LISTBOX"), nullptr);
    // The buttons are placed from the bottom edge up: three of 15 pixels start at h - 45, h - 30
    // and h - 15, so the last ends exactly at h. The list beside them starts at x 17 and takes the
    // rest of the width.
    const int h = sw->height();
    EXPECT_EQ(shell.find<QToolButton>(sw, 707)->geometry(), QRect(0, h - 45, 15, 15));
    EXPECT_EQ(shell.find<QToolButton>(sw, 708)->geometry(), QRect(0, h - 30, 15, 15));
    EXPECT_EQ(shell.find<QToolButton>(sw, 709)->geometry(), QRect(0, h - 15, 15, 15));
    EXPECT_EQ(w.outputList->geometry(), QRect(17, h - 77, sw->width() - 17, 77));
}

TEST(Shell, MenusAndToolbarCarryTheirItems) {
    Shell shell;
    RootWindow& root = shell.root();
    // Each popup's items by identifier, "-" a separator.
    const std::vector<std::pair<QString, QStringList>> menus = {
        {"File", {"40029", "40066", "-", "40008"}},
        {"Edit", {"40069", "40070", "-", "40063", "40031", "40032", "-", "40064"}},
        {"Tools", {"40040", "-", "40061", "40060", "-", "40044"}},
        {"Script", {"40048", "-", "40055", "40056"}},
        {"Window", {"40043", "40042", "40006"}},
    };
    const QList<QAction*> popups = root.menuBar()->actions();
    // This has to stop the test on a mismatch, because the loop below indexes popups up to 4.
    ASSERT_EQ(popups.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(popups[i]->text(), menus[i].first);
        QStringList items;
        for (QAction* a : popups[i]->menu()->actions()) items << (a->isSeparator() ? "-" : a->objectName());
        EXPECT_EQ(items, menus[i].second) << menus[i].first.toStdString();
    }
    EXPECT_EQ(root.findChild<QAction*>("40055")->text(), "Break Mesh Generation");
    EXPECT_EQ(root.editMenu()->title(), "Edit");
    // The toolbar: nineteen entries with their tool tips; the last two also show a text.
    QStringList entries;
    for (QAction* a : root.toolbar()->actions())
        entries << (a->isSeparator() ? QStringLiteral("-") : a->objectName() + " " + a->toolTip());
    // Sixteen actions, 901 to 916, and three separators make up the nineteen entries. Comparing
    // whole lists checks order and grouping along with the tips.
    EXPECT_EQ(entries, (QStringList{"901 New Session", "902 Import WRML", "-", "903 Open Script", "904 Save Script",
                                    "905 Run Script", "906 Pause Script", "907 Stop Script", "-", "908 Show Mesh",
                                    "909 Use Field Slice/Vectors", "910 Show Grid", "911 Show Structures",
                                    "912 Show Field", "913 Show Structure Labels", "914 Screenshot", "-",
                                    "915 Rendering Window", "916 Scripting Window"}));
    EXPECT_EQ(root.findChild<QAction*>("915")->text(), "Render");
    EXPECT_EQ(root.findChild<QAction*>("916")->text(), "Script");
    // Every item reports its identifier.
    std::vector<int> reported;
    // The lambda runs directly inside trigger(), so the vector is already complete when it is
    // compared. One toolbar item and one menu item are triggered, and both must arrive through the
    // same signal.
    QObject::connect(&root, &RootWindow::command, [&](Command id) { reported.push_back(IdOf(id)); });
    root.findChild<QAction*>("910")->trigger();
    root.findChild<QAction*>("40006")->trigger();
    EXPECT_EQ(reported, (std::vector<int>{910, 40006}));
}

TEST(Shell, ClosingTheRenderChildOnlyHidesIt) {
    Shell shell;
    AppSession& s = shell.first();
    QMdiSubWindow* render = s.windows->renderChild;
    render->close();
    // Running the event loop also carries out deferred deletions, so a child that close() had
    // scheduled for deletion would be gone by the checks below.
    QTest::qWait(50);
    EXPECT_FALSE(render->isVisible());
    ASSERT_EQ(shell.app.sessions().size(), 1u);
    EXPECT_EQ(s.windows->renderChild, render); // still there
    // The Session goes on: its script runs.
    shell.typeAndRun(s, "Print(7);");
    ASSERT_TRUE(shell.waitIdle(s));
    // The list is polled even though the Session is already idle, so the check also holds if the
    // printed line reaches the list slightly later.
    EXPECT_TRUE(testing::WaitFor([&] { return shell.output(s) == QStringList{"> (float):7.0000"}; }));
    render->show();
    EXPECT_TRUE(render->isVisible());
}

TEST(Shell, ClosingScriptChildrenClosesSessionsAndMovesTheActiveOne) {
    Shell shell;
    AppSession& a = shell.first();
    AppSession& b = shell.app.createSession();
    AppSession& c = shell.app.createSession();
    // The numbers are copied while all three Sessions exist, so the later checks need no reference
    // to a Session that may have been closed.
    const int nb = b.session->number, nc = c.session->number;
    EXPECT_EQ(shell.app.activeSession(), &c);
    shell.root().mdiArea()->setActiveSubWindow(a.windows->scriptChild);
    EXPECT_EQ(shell.app.activeSession(), &a);
    EXPECT_EQ(shell.root().status(0), QStringLiteral("Session %1").arg(a.session->number));
    // Closing the active Session's script child makes the last remaining Session active.
    a.windows->scriptChild->close();
    // The Session may outlast the call to close(), so its removal is awaited before the active one
    // is examined.
    ASSERT_TRUE(testing::WaitFor([&] { return shell.app.sessions().size() == 2; }));
    ASSERT_NE(shell.app.activeSession(), nullptr);
    // Sessions b and c remain, and c was created last, so c becomes active. Two Sessions with two
    // children each leave four subwindows.
    EXPECT_EQ(shell.app.activeSession()->session->number, nc);
    EXPECT_EQ(shell.root().mdiArea()->subWindowList().size(), 4);
    shell.app.activeSession()->windows->scriptChild->close();
    ASSERT_TRUE(testing::WaitFor([&] { return shell.app.sessions().size() == 1; }));
    EXPECT_EQ(shell.app.activeSession()->session->number, nb);
    shell.app.activeSession()->windows->scriptChild->close();
    ASSERT_TRUE(testing::WaitFor([&] { return shell.app.sessions().empty(); }));
    EXPECT_EQ(shell.app.activeSession(), nullptr);
    EXPECT_TRUE(shell.root().mdiArea()->subWindowList().isEmpty());
    shell.app.frameTick(); // with no Session the timer does nothing
}

TEST(Shell, TrackbarEndsGiveTheirRanges) {
    Shell shell;
    AppSession& s = shell.first();
    SessionWindows& w = *s.windows;
    EXPECT_EQ(w.sliceTrackbar->minimum(), 0);
    EXPECT_EQ(w.sliceTrackbar->maximum(), 499);
    EXPECT_EQ(w.sliceTrackbar->value(), 50);
    EXPECT_EQ(w.clipTrackbar->maximum(), 50);
    EXPECT_EQ(w.clipTrackbar->value(), 1);
    const RenderSettings& r = s.session->view->settings;
    struct Row {
        QSlider* trackbar;
        int position;
        const char* label;
        double value;
    };
    // A slider signals only when its value changes, so each position differs from the one before:
    // 50 to 0 to 499 for the slice, 1 to 0 to 50 for the clip. The expected values fit (position +
    // 1) / 100 and position + 1, so 499 gives 5.00 and 50 gives 51.
    for (const Row& row : {Row{w.sliceTrackbar, 0, "Max: 0.01", 0.01}, Row{w.sliceTrackbar, 499, "Max: 5.00", 5.00},
                           Row{w.clipTrackbar, 0, "Clip: 1", 1}, Row{w.clipTrackbar, 50, "Clip: 51", 51}}) {
        row.trackbar->setValue(row.position);
        // The slice trackbar must write one value to both the slice and the contour maximum, while
        // the clip trackbar sets the near plane.
        if (row.trackbar == w.sliceTrackbar) {
            EXPECT_EQ(w.sliceLabel->text(), row.label);
            EXPECT_DOUBLE_EQ(r.sliceMaximum, row.value);
            EXPECT_DOUBLE_EQ(r.contourMaximum, row.value);
        } else {
            EXPECT_EQ(w.clipLabel->text(), row.label);
            EXPECT_EQ(r.nearPlane, row.value);
        }
    }
}

TEST(Shell, StripButtonsSetTheView) {
    Shell shell;
    AppSession& s = shell.first();
    QWidget* strip = s.windows->strip;
    // This is a reference to the live settings, so each check below sees the effect of the click
    // just before it.
    const RenderSettings& r = s.session->view->settings;
    QTest::mouseClick(shell.find<QToolButton>(strip, 701), Qt::LeftButton);
    EXPECT_TRUE(r.showGrid);
    QTest::mouseClick(shell.find<QToolButton>(strip, 703), Qt::LeftButton);
    EXPECT_EQ(r.latitude, 0);
    EXPECT_EQ(r.longitude, 90);
    // focusWidget() gives the child that holds the focus within the root window, even when that
    // window is not the active one on the desktop.
    EXPECT_EQ(shell.root().focusWidget(), s.windows->renderWindow);
    QTest::mouseClick(shell.find<QToolButton>(strip, 704), Qt::LeftButton);
    EXPECT_EQ(r.latitude, -90);
    QTest::mouseClick(shell.find<QToolButton>(strip, 702), Qt::LeftButton);
    EXPECT_EQ(r.latitude, 30);
    EXPECT_EQ(r.longitude, -45);
    QTest::mouseClick(shell.find<QToolButton>(strip, 701), Qt::LeftButton);
    EXPECT_FALSE(r.showGrid);
    // Commands that set the camera leave the read-out as it was.
    EXPECT_EQ(s.windows->statusText->text(), "X: 0.00; Y: 0.00; Z: -30.00; Lat: 30.00; Lng: -45.00");
}

TEST(Shell, AScriptGivenOnTheCommandLineIsLoaded) {
    const QString path = QDir::temp().filePath("fluxwise_gui_load.txt");
    QFile f(path);
    // WriteOnly truncates, so a file left behind by a run that stopped at an assertion does no
    // harm. Without the Text flag each newline stays a single byte on every platform.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("// loaded\nPrint(3);\n");
    // Closing flushes the buffered bytes to disk; before that the loader could find the file
    // empty.
    f.close();
    Shell shell;
    AppSession& s = shell.first();
    // No command line is parsed here: the path goes straight to loadScriptFile for a Session that
    // is already open.
    ASSERT_TRUE(shell.app.loadScriptFile(s, path.toStdString()));
    EXPECT_EQ(s.windows->editor->toPlainText(), "// loaded\nPrint(3);\n");
    EXPECT_EQ(s.windows->editor->wordClassAt(0), 1);
    // The first line has nine characters and a newline, so position 10 is the P of Print, while
    // position 0 lies in the comment. The two must get different word classes.
    EXPECT_EQ(s.windows->editor->wordClassAt(10), 4);
    // The path is filled in last, so a percent sign in it cannot be taken for a placeholder.
    EXPECT_EQ(s.windows->scriptChild->windowTitle(),
              QStringLiteral("Script [Session %1] (%2)").arg(s.session->number).arg(QFileInfo(path).absoluteFilePath()));
    QFile::remove(path);
}

} // namespace
} // namespace fw
