// The shell on a QApplication of the test process: helpers to find its widgets by object name, to
// wait while events are processed, and to answer the boxes it shows.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSurfaceFormat>
#include <QTest>

#include <chrono>
#include <clocale>
#include <functional>

#include "app/application.h"
#include "app/render_view.h"
#include "app/root_window.h"
#include "app/script_editor.h"
#include "app/session_windows.h"

namespace fw::testing {

inline QApplication& QtApp() {
    static QApplication* app = [] {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        QSurfaceFormat f;
        f.setProfile(QSurfaceFormat::CompatibilityProfile);
        f.setVersion(2, 1);
        f.setDepthBufferSize(24);
        f.setAlphaBufferSize(8);
        QSurfaceFormat::setDefaultFormat(f);
        static int argc = 1;
        static char name[] = "test_app";
        static char* argv[] = {name, nullptr};
        auto* a = new QApplication(argc, argv); // lives until the process ends
        std::setlocale(LC_NUMERIC, "C");
        return a;
    }();
    return *app;
}

// Processes events until the condition holds or the time is up.
inline bool WaitFor(const std::function<bool()>& condition, int milliseconds = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

// The open box, once there is one.
inline QMessageBox* WaitForBox(int milliseconds = 10000) {
    QMessageBox* found = nullptr;
    WaitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) found = b;
        return found != nullptr;
    }, milliseconds);
    return found;
}

// Clicks a button of a box (it runs its own event loop, so the click is posted to it).
inline void Answer(QMessageBox* box, QMessageBox::StandardButton which) {
    ASSERT_NE(box, nullptr);
    QAbstractButton* b = box->button(which);
    ASSERT_NE(b, nullptr);
    b->click();
}

struct Shell {
    Application app;

    Shell() {
        QtApp();
        app.start();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(app.rootWindow()));
    }
    RootWindow& root() { return *app.rootWindow(); }
    AppSession& first() { return *app.sessions().front(); }
    SessionWindows& windows(AppSession& s) { return *s.windows; }
    template <class T> T* find(QObject* parent, const QString& name) {
        return parent->findChild<T*>(name);
    }
    template <class T> T* find(QObject* parent, int id) { return parent->findChild<T*>(QString::number(id)); }
    // Types a script into the editor of the Session and presses its Run button.
    void typeAndRun(AppSession& s, const QString& text) {
        s.windows->editor->setPlainText(text);
        QTest::mouseClick(s.windows->runButton, Qt::LeftButton);
    }
    QStringList output(AppSession& s) {
        QStringList lines;
        for (int i = 0; i < s.windows->outputList->count(); ++i) lines << s.windows->outputList->item(i)->text();
        return lines;
    }
    bool waitIdle(AppSession& s, int ms = 20000) {
        return WaitFor([&] { return !s.session->runner->workerAlive; }, ms);
    }
};

} // namespace fw::testing
