// The Application: Sessions, activation, the frame timer and the script window's commands.
#include "app/application.h"

#include <QCursor>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSaveFile>
#include <QTextDocument>

#include <cstdio>
#include <filesystem>

#include "app/display_commands.h"
#include "app/render_view.h"
#include "app/root_window.h"
#include "app/script_editor.h"
#include "app/session_windows.h"
#include "render/camera.h"
#include "session/display_rebuild.h"

namespace fw {

AppSession::~AppSession() = default;

Application::Application() : host_(std::make_unique<QtHost>(*this)) {
    chooseFile = [](bool open) {
        const QString filter = QStringLiteral("Script (*.txt);;All (*.*)");
        return open ? QFileDialog::getOpenFileName(nullptr, QString(), QString(), filter)
                    : QFileDialog::getSaveFileName(nullptr, QString(), QString(), filter, nullptr,
                                                   QFileDialog::DontConfirmOverwrite);
    };
    timer_.setInterval(300);
    connect(&timer_, &QTimer::timeout, this, &Application::frameTick);
}

Application::~Application() {
    timer_.stop();
    // Every Session is destroyed in list order, then the root window.
    while (!sessions_.empty()) closeSession(*sessions_.front());
    delete root_.data();
}

void Application::start() {
    root_ = new RootWindow(*this);
    connect(root_->mdiArea(), &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* w) {
        if (auto* child = qobject_cast<MdiChild*>(w)) activate(child->session());
    });
    ConnectCommands(*this);
    timer_.start();
    root_->show();
    createSession();
}

AppSession* Application::find(const Session* s) const {
    for (const auto& a : sessions_)
        if (a->session.get() == s) return a.get();
    return nullptr;
}

AppSession& Application::createSession() {
    auto a = std::make_unique<AppSession>();
    a->session = std::make_unique<Session>(*host_);
    AppSession& s = *a;
    sessions_.push_back(std::move(a));
    s.windows = CreateSessionWindows(*this, s);
    s.session->view->display.framesServed = true; // the frame timer draws its redraw requests
    WriteReadout(s);
    // The script child was activated before the Session was complete: activate it now.
    activate(s);
    return s;
}

void Application::activate(AppSession& s) {
    if (!s.windows) return; // still being created
    active_ = &s;
    statusText_ = QStringLiteral("Session %1").arg(s.session->number);
    setStatus(0, statusText_);
}

bool Application::renderChildActive() const {
    if (!active_ || !active_->windows || !root_) return false;
    QMdiSubWindow* w = root_->mdiArea()->activeSubWindow();
    return w && w == active_->windows->renderChild;
}

void Application::closeSession(AppSession& s) {
    auto it = std::find_if(sessions_.begin(), sessions_.end(), [&](const auto& p) { return p.get() == &s; });
    if (it == sessions_.end()) return;
    std::unique_ptr<AppSession> owned = std::move(*it);
    sessions_.erase(it);
    if (active_ == &s) active_ = nullptr;
    // The script ends after its current instruction, and mesh generation and the solution break off;
    // a call of the worker waiting on this thread returns at once, so the wait below cannot hang.
    ScriptRunner& runner = *s.session->runner;
    const std::thread::id worker = runner.worker.get_id();
    StopSession(*s.session);
    if (worker != std::thread::id()) host_->abandonThread(worker);
    if (s.windows) DestroySessionWindows(*s.windows);
    s.windows.reset();
    owned->session.reset(); // waits for the worker thread
    if (worker != std::thread::id()) host_->releaseThread(worker);
    active_ = sessions_.empty() ? nullptr : sessions_.back().get();
    if (active_) activate(*active_);
}

void Application::appendOutput(Session* s, const QString& line) {
    AppSession* a = find(s);
    if (!a || !a->windows || !a->windows->outputList) return;
    QListWidget* list = a->windows->outputList;
    list->addItem(line);
    list->setCurrentRow(list->count() - 1);
    list->scrollToBottom();
}

void Application::clearOutput(Session* s) {
    AppSession* a = find(s);
    if (a && a->windows && a->windows->outputList) a->windows->outputList->clear();
}

void Application::setStatus(int part, const QString& text) {
    if (root_) root_->setStatus(part, text);
}

void Application::runScript(AppSession& s) {
    Session& session = *s.session;
    StopDisplayJob(session); // a slice sampling of the view must not read the Mesh the script changes
    session.mesh->continueFlag = true;
    session.solver->continueFlag = true;
    ScriptRunner& r = *session.runner;
    if (r.running) return;
    if (r.workerAlive) return; // the last run is still winding down
    const QByteArray text = s.windows->editor->toPlainText().toUtf8();
    r.text = std::string(text.constData(), static_cast<size_t>(text.size()));
    TakeSnapshot(s); // what the dialogs show of the Session until the worker's first quiet point
    StartScript(r); // compiles (a compile error shows its box) and starts the worker thread
}

bool Application::loadScriptFile(AppSession& s, const std::string& path) {
    ScriptRunner& r = *s.session->runner;
    if (!ReadScriptFile(r, path)) return false;
    s.windows->editor->setScriptText(RememberFileForm(s, *r.text));
    s.windows->editor->document()->setModified(false); // the editor holds the file as it is
    s.windows->scriptChild->setWindowTitle(QStringLiteral("Script [Session %1] (%2)")
                                               .arg(s.session->number)
                                               .arg(QString::fromStdString(r.filePath)));
    return true;
}

bool Application::openScript(AppSession& s) {
    // A file opened over edits that were never saved would lose them: ask first. Yes saves (a save that
    // fails or is cancelled keeps the edits and opens nothing); No lets them go.
    if (s.windows->editor->document()->isModified() &&
        host_->message("Save script file?", "Fluxwise", Icon::Question, Buttons::YesNo) == Answer::Yes &&
        !saveScript(s))
        return false;
    s.session->runner->filePath.clear();
    const QString name = chooseFile ? chooseFile(true) : QString();
    if (name.isEmpty()) return false;
    return loadScriptFile(s, QFile::encodeName(name).toStdString());
}

bool Application::saveScript(AppSession& s) {
    ScriptRunner& r = *s.session->runner;
    QString name = QString::fromStdString(r.filePath);
    if (name.isEmpty()) name = chooseFile ? chooseFile(false) : QString();
    if (name.isEmpty()) return false;
    const QString text = s.windows->editor->toPlainText();
    if (text.isEmpty()) {
        host_->message("Script document contains no data!", "Fluxwise", Icon::Error, Buttons::Ok);
        return false;
    }
    for (;;) {
        const QFileInfo info(name);
        if (!info.exists()) break;
        const std::string question =
            Format("File: '%s' already exists! Overwrite?", QFile::encodeName(info.fileName()).constData());
        if (host_->message(question, "Fluxwise", Icon::Question, Buttons::YesNo) == Answer::Yes) break;
        name = chooseFile ? chooseFile(false) : QString();
        if (name.isEmpty()) return false;
    }
    const std::string path = QFile::encodeName(QFileInfo(name).absoluteFilePath()).toStdString();
    const QByteArray bytes = ScriptFileBytes(s, text);
    // Written beside the file and renamed over it: a failed write leaves the old file as it was.
    QSaveFile f(QFile::decodeName(path.c_str()));
    const bool ok = f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
    if (!ok) {
        host_->message(Format("Cannot save file %s!", path.c_str()), "Fluxwise", Icon::Error, Buttons::Ok);
        return false;
    }
    r.filePath = path;
    r.text = std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
    s.windows->editor->document()->setModified(false);
    return true;
}

void Application::frameTick() {
    for (const auto& a : sessions_) {
        Session& s = *a->session;
        if (!s.runner->workerAlive && !a->commands.pending.empty()) QuietPoint(*a); // the worker has ended
        GlView& view = *s.view;
        // While no script runs, the scene follows the Mesh's air box and periodic vector.
        if (!s.runner->workerAlive) {
            std::lock_guard lock(view.mutex);
            view.airBoxSize = s.mesh->meshSize;
            view.periodic = s.mesh->chargePeriodic;
        }
        // Rebuilds of the view asked for while a script ran, and a finished slice sampling.
        if (ServeDisplayRequests(s) && a->windows && a->windows->renderWindow) a->windows->renderWindow->drawFrame();
        if (!s.runner->redrawRequested) continue;
        if (!view.structuresReady || !view.fieldReady) continue; // served at a later tick
        if (RenderView* r = a->windows ? a->windows->renderWindow.data() : nullptr) {
            if (!r->dragRedraw(r->mapFromGlobal(QCursor::pos()), false)) r->drawFrame();
        }
        s.runner->redrawRequested = false;
    }
    // The busy icon of the active Session: 22 idle, 23, 24, 25, 22 running, 26 and 22 paused.
    if (!active_ || !active_->windows) return;
    SessionWindows& w = *active_->windows;
    ScriptRunner& r = *active_->session->runner;
    int image = -1;
    if (r.paused && w.iconCounter < 4) {
        w.iconCounter = 4;
        image = 26;
    } else if (!r.running) {
        if (w.iconCounter == 0) return;
        image = 22;
        w.iconCounter = 0;
    } else {
        if (++w.iconCounter > 3) w.iconCounter = 0;
        image = 22 + w.iconCounter;
    }
    if (image >= 0 && image < w.images.size() && root_) {
        root_->setWindowIcon(QIcon(w.images[image]));
        w.shownIcon = image;
    }
}

} // namespace fw
