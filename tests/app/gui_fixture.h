// The shell on a QApplication of the test process: helpers to find its widgets by object name, to
// wait while events are processed, and to answer the boxes it shows.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSurfaceFormat>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <clocale>
#include <functional>

#include "app/application.h"
#include "app/render_view.h"
#include "app/root_window.h"
#include "app/script_editor.h"
#include "app/session_windows.h"

// Readable texts in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << "{";
    for (const QString& s : l) *os << " \"" << s.toStdString() << "\"";
    *os << " }";
}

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

// What a box showed.
struct SeenBox {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Answers the boxes that appear from now on, from inside their own event loops, with the given
// buttons in turn (the last one for every later box), and records what each showed. The box of
// the user-interface thread runs a nested loop, so the answer comes from a timer.
class BoxAnswerer {
  public:
    explicit BoxAnswerer(std::vector<QMessageBox::StandardButton> answers) : answers_(std::move(answers)) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }
    const std::vector<SeenBox>& seen() const { return seen_; }
    bool waitFor(size_t count, int ms = 10000) {
        return WaitFor([&] { return seen_.size() >= count; }, ms);
    }
    void stop() { timer_.stop(); }

  private:
    void poll() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible() || box->property("answered").toBool()) continue;
            box->setProperty("answered", true);
            seen_.push_back({box->windowTitle(), box->text(), box->icon()});
            const auto which = answers_.empty() ? QMessageBox::Ok
                                                : answers_[std::min(seen_.size() - 1, answers_.size() - 1)];
            QAbstractButton* b = box->button(which);
            if (!b) b = box->buttons().isEmpty() ? nullptr : box->buttons().front();
            if (b) QMetaObject::invokeMethod(b, [b] { b->click(); }, Qt::QueuedConnection);
        }
    }
    std::vector<QMessageBox::StandardButton> answers_;
    std::vector<SeenBox> seen_;
    QTimer timer_;
};

struct Shell {
    Application app;

    Shell() {
        QtApp();
        app.start();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(app.rootWindow()));
        app.rootWindow()->activateWindow();
        (void)QTest::qWaitForWindowActive(app.rootWindow(), 2000); // there may be no window manager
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
