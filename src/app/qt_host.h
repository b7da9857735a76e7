// QtHost: the host of the desktop shell. Calls from a script's worker thread are carried to the
// user-interface thread in order; boxes and output lines block the worker until they are done there.
// A Session that closes abandons its worker's calls: they return at once, so that the user-interface
// thread can wait for the worker without a deadlock.
#pragma once

#include <QObject>
#include <QPointer>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "host/host.h"

class QMessageBox;

namespace fw {

class Application;

class QtHost : public QObject, public Host {
    Q_OBJECT
  public:
    explicit QtHost(Application& app);
    ~QtHost() override;

    Answer message(std::string_view text, std::string_view caption, Icon icon, Buttons buttons) override;
    void outputLine(Session& session, std::string_view line) override;
    void clearOutput(Session& session) override;
    void postStatus(int part, std::string_view text) override;
    std::uint32_t ticks() override;

    // Every call of the thread, waiting or to come, returns at once (boxes answer No or Ok, lines are
    // dropped) until releaseThread. A box of the thread that is open is closed.
    void abandonThread(std::thread::id thread);
    void releaseThread(std::thread::id thread);

  private:
    enum class Kind { Message, Line, Clear };
    struct Request {
        Kind kind;
        std::thread::id thread;
        Session* session = nullptr;
        std::string text, caption;
        Icon icon = Icon::Information;
        Buttons buttons = Buttons::Ok;
        Answer answer = Answer::Ok;
        bool done = false;
        QPointer<QMessageBox> box; // while shown
    };

    bool onGuiThread() const;
    Answer perform(Request& request); // on the user-interface thread
    Answer call(std::shared_ptr<Request> request);
    void drain();
    static Answer DefaultAnswer(const Request& r);

    Application& app_;
    std::mutex mutex_;
    std::condition_variable done_;
    std::deque<std::shared_ptr<Request>> queue_;
    std::vector<std::shared_ptr<Request>> showing_;
    std::set<std::thread::id> abandoned_;
};

// Script and file text to a QString: UTF-8 when the bytes are valid UTF-8, Latin-1 otherwise.
QString FromScriptBytes(std::string_view bytes);

} // namespace fw
