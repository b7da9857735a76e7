// RecordingHost: the test double of the host seam.
#include "host/recording_host.h"

#include <algorithm>
#include <chrono>

namespace fw {

// Stores what is reported under one mutex, so a worker thread can report while a test reads
// copies. An output line goes into two lists: a log that only reset empties, and the current
// contents, from which clearOutput removes one session's lines. Yes/No boxes use up the answers
// queued before them.
Answer RecordingHost::message(std::string_view text, std::string_view caption, Icon icon, Buttons buttons) {
    std::lock_guard lock(mutex_);
    Answer answer = Answer::Ok;
    // An Ok box takes nothing from the queue: with one No queued, an Ok box followed by two Yes/No
    // boxes gets Ok, No, Yes.
    if (buttons == Buttons::YesNo) {
        answer = Answer::Yes;
        if (!answers_.empty()) {
            answer = answers_.front();
            answers_.pop_front();
        }
    }
    messages_.push_back({std::string(text), std::string(caption), icon, buttons, answer});
    return answer;
}

void RecordingHost::outputLine(Session& session, std::string_view line) {
    std::lock_guard lock(mutex_);
    lines_.push_back({&session, std::string(line)});
    current_.push_back({&session, std::string(line)});
}

void RecordingHost::clearOutput(Session& session) {
    std::lock_guard lock(mutex_);
    ++clears_;
    // Sessions are told apart by address and never dereferenced here.
    std::erase_if(current_, [&](const RecordedLine& l) { return l.session == &session; });
}

void RecordingHost::postStatus(int part, std::string_view text) {
    std::lock_guard lock(mutex_);
    statuses_.emplace_back(part, std::string(text));
}

std::uint32_t RecordingHost::ticks() {
    using namespace std::chrono;
    // The cast keeps the low 32 bits, so the count wraps about every 49.7 days; unsigned 32-bit
    // differences stay right across one wrap.
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void RecordingHost::queueAnswers(std::initializer_list<Answer> answers) {
    std::lock_guard lock(mutex_);
    answers_.insert(answers_.end(), answers.begin(), answers.end());
}

std::vector<RecordedMessage> RecordingHost::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

std::vector<std::string> RecordingHost::lines() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& l : lines_) out.push_back(l.text);
    return out;
}

std::vector<std::string> RecordingHost::lines(const Session& s) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& l : current_)
        if (l.session == &s) out.push_back(l.text);
    return out;
}

std::vector<std::pair<int, std::string>> RecordingHost::statuses() const {
    std::lock_guard lock(mutex_);
    return statuses_;
}

int RecordingHost::clears() const {
    std::lock_guard lock(mutex_);
    return clears_;
}

void RecordingHost::reset() {
    std::lock_guard lock(mutex_);
    // Unused answers go too, so the next Yes/No box gets Yes unless new ones are queued.
    answers_.clear();
    messages_.clear();
    lines_.clear();
    current_.clear();
    statuses_.clear();
    clears_ = 0;
}

} // namespace fw
