// Application: the running shell. Holds the root window, the open Sessions in order of creation, the
// active Session, the host and the 300 ms frame timer; creates and closes Sessions.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

#include "app/commands.h"
#include "app/qt_host.h"
#include "app/root_window.h"
#include "session/session.h"

class QMdiSubWindow;

namespace fw {

class RootWindow;
struct SessionWindows;

// A Session of the shell with the windows it owns.
struct AppSession {
    std::unique_ptr<Session> session;
    std::unique_ptr<SessionWindows> windows;
    CommandState commands; // the commands' quiet-point state
    ~AppSession();
};

class Application : public QObject {
    Q_OBJECT
  public:
    Application();
    ~Application() override; // destroys every Session in list order, then the root window

    // Creates the root window and the first Session and starts the frame timer.
    void start();
    RootWindow* rootWindow() const { return root_; }
    QtHost& host() { return *host_; }

    // Creates a Session with its two windows and appends it to the list.
    AppSession& createSession();
    // Closes a Session: its windows go, its script is stopped and waited for, it leaves the list, and
    // the last remaining Session becomes the active one (or none).
    void closeSession(AppSession& s);
    const std::vector<std::unique_ptr<AppSession>>& sessions() const { return sessions_; }
    AppSession* activeSession() const { return active_; }
    AppSession* find(const Session* s) const;
    // Called when one of the Session's MDI children is activated.
    void activate(AppSession& s);
    // Whether the active MDI child is the render child of the active Session.
    bool renderChildActive() const;

    // The host's work on the user-interface thread.
    void appendOutput(Session* s, const QString& line);
    void clearOutput(Session* s);
    void setStatus(int part, const QString& text);

    // The Run, Open and Save commands of a Session's script window.
    void runScript(AppSession& s);
    bool openScript(AppSession& s);
    bool saveScript(AppSession& s);
    // Reads a script file into the Session's editor (the command line's SCRIPT).
    bool loadScriptFile(AppSession& s, const std::string& path);

    // The file dialogs; tests replace them. open: whether an existing file is to be opened.
    std::function<QString(bool open)> chooseFile;

    // One tick of the frame timer: redraws on request and the busy icon.
    void frameTick();
    QTimer& frameTimer() { return timer_; }

  private:
    std::unique_ptr<QtHost> host_;
    QPointer<RootWindow> root_;
    std::vector<std::unique_ptr<AppSession>> sessions_;
    AppSession* active_ = nullptr;
    QString statusText_; // "Session %d" of the active Session
    QTimer timer_;
};

} // namespace fw
