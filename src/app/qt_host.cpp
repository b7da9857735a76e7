// The Qt host.
#include "app/qt_host.h"

#include <QApplication>
#include <QMessageBox>
#include <QStringDecoder>
#include <QThread>

#include <chrono>

#include "app/application.h"
#include "app/commands.h"

namespace fw {

// Carries a script worker's calls to the thread that owns the QtHost and hands the answers back.
// message, outputLine and clearOutput each fill a Request and pass it to call, which queues it,
// posts a drain and sleeps until drain has performed it. postStatus is posted without waiting.
// mutex_ guards the queue, the requests being performed and the set of abandoned threads. Bytes
// that are not valid UTF-8 are read again as Latin-1, so a lone byte 0xE9 becomes é.
QString FromScriptBytes(std::string_view bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding happens when the result is converted to a QString, so hasError can be asked
    // only after this assignment.
    QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (!utf8.hasError()) return text;
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QtHost::QtHost(Application& app) : app_(app) {}

QtHost::~QtHost() = default;

bool QtHost::onGuiThread() const { return QThread::currentThread() == thread(); }

Answer QtHost::DefaultAnswer(const Request& r) { return r.buttons == Buttons::YesNo ? Answer::No : Answer::Ok; }

Answer QtHost::perform(Request& r) {
    switch (r.kind) {
    case Kind::Line: app_.appendOutput(r.session, FromScriptBytes(r.text)); return Answer::Ok;
    case Kind::Clear: app_.clearOutput(r.session); return Answer::Ok;
    case Kind::Message: break;
    }
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (r.icon) {
    case Icon::Information: icon = QMessageBox::Information; break;
    case Icon::Warning: icon = QMessageBox::Warning; break;
    case Icon::Error: icon = QMessageBox::Critical; break;
    case Icon::Question: icon = QMessageBox::Question; break;
    }
    const auto buttons = r.buttons == Buttons::YesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok;
    // Boxes have no owner window, as the worker's boxes of the system always had.
    QMessageBox box(icon, FromScriptBytes(r.caption), FromScriptBytes(r.text), buttons);
    box.setObjectName(QStringLiteral("MessageBox"));
    // Lets abandonThread find the box while exec runs its nested event loop. It is cleared before
    // the box leaves scope.
    r.box = &box;
    const int result = box.exec();
    r.box = nullptr;
    if (r.buttons == Buttons::YesNo) return result == QMessageBox::Yes ? Answer::Yes : Answer::No;
    return Answer::Ok;
}

Answer QtHost::call(std::shared_ptr<Request> r) {
    r->thread = std::this_thread::get_id();
    // Queueing from this thread would wait for a drain that the same thread could then never run.
    if (onGuiThread()) return perform(*r);
    {
        std::unique_lock lock(mutex_);
        // Tested under the same lock as the push: either abandonThread finds this request in the
        // queue, or this call finds its thread in the set. No request slips between the two and
        // waits for good.
        if (abandoned_.count(r->thread)) return DefaultAnswer(*r);
        queue_.push_back(r);
    }
    QMetaObject::invokeMethod(this, [this] { drain(); }, Qt::QueuedConnection);
    std::unique_lock lock(mutex_);
    // The workers share one condition variable, so each checks its own request after a wake-up.
    done_.wait(lock, [&] { return r->done; });
    return r->answer;
}

void QtHost::drain() {
    for (;;) {
        std::shared_ptr<Request> r;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) return;
            r = queue_.front();
            queue_.pop_front();
            // Several requests can be here at once, because a drain posted during a box's event
            // loop runs inside the outer one.
            showing_.push_back(r);
        }
        // The worker waits until this request is done: a quiet point of its Session.
        WorkerWaiting(app_, r->thread);
        // A box runs an event loop of its own: other Sessions' calls are served meanwhile.
        const Answer answer = perform(*r);
        std::lock_guard lock(mutex_);
        std::erase(showing_, r);
        // abandonThread may have answered already, and the worker may have gone on with that
        // answer; it is not overwritten.
        if (!r->done) {
            r->answer = answer;
            r->done = true;
        }
        done_.notify_all();
    }
}

void QtHost::abandonThread(std::thread::id thread) {
    std::vector<QPointer<QMessageBox>> boxes;
    {
        std::lock_guard lock(mutex_);
        abandoned_.insert(thread);
        auto finish = [&](const std::shared_ptr<Request>& r) {
            if (r->thread != thread || r->done) return false;
            r->answer = DefaultAnswer(*r);
            r->done = true;
            return true;
        };
        std::erase_if(queue_, finish);
        // Requests being performed are answered but stay in the list, since drain erases them
        // itself when perform returns.
        for (const auto& r : showing_) {
            if (r->thread == thread && r->box) boxes.push_back(r->box);
            finish(r);
        }
        done_.notify_all();
    }
    for (const auto& box : boxes)
        if (box) box->done(QMessageBox::No);
}

void QtHost::releaseThread(std::thread::id thread) {
    std::lock_guard lock(mutex_);
    // The system may give an ended thread's id to a new thread, whose calls would be dropped if
    // the id stayed in the set.
    abandoned_.erase(thread);
}

Answer QtHost::message(std::string_view text, std::string_view caption, Icon icon, Buttons buttons) {
    auto r = std::make_shared<Request>();
    r->kind = Kind::Message;
    r->text = text;
    r->caption = caption;
    r->icon = icon;
    r->buttons = buttons;
    return call(r);
}

void QtHost::outputLine(Session& session, std::string_view line) {
    auto r = std::make_shared<Request>();
    r->kind = Kind::Line;
    r->session = &session;
    r->text = line;
    call(r);
}

void QtHost::clearOutput(Session& session) {
    auto r = std::make_shared<Request>();
    r->kind = Kind::Clear;
    r->session = &session;
    call(r);
}

void QtHost::postStatus(int part, std::string_view text) {
    // Converted before posting, because the viewed bytes may be gone when the lambda runs.
    QString t = FromScriptBytes(text);
    QMetaObject::invokeMethod(this, [this, part, t] { app_.setStatus(part, t); }, Qt::QueuedConnection);
}

std::uint32_t QtHost::ticks() {
    using namespace std::chrono;
    // The count wraps after 2^32 ms, about 49.7 days; an unsigned difference of two readings stays
    // right across one wrap.
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace fw
