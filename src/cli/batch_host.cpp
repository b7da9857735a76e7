// BatchHost: the command line's view of boxes, output lines and status texts.
#include "cli/batch_host.h"

#include "cli/checked_stdout.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "cli/run_record.h"

namespace fw {

namespace {

// An error box: the error icon, or a caption that names an error ("Fluxwise: COM Error", "Fluxwise:
// SCRIPT Error"), also where the box carries the warning icon.
bool IsErrorBox(std::string_view caption, Icon icon) {
    return icon == Icon::Error || caption.ends_with("Error");
}

} // namespace

Answer BatchHost::message(std::string_view text, std::string_view caption, Icon icon, Buttons buttons) {
    std::unique_lock lock(mutex_);
    clearProgressLocked();
    StdoutFlush(); // keep the order of output lines and boxes on a shared terminal
    std::string c(caption);
    std::fprintf(stderr, "[%s] %.*s\n", c.c_str(), static_cast<int>(text.size()), text.data());
    Answer answer = Answer::Ok;
    if (buttons == Buttons::YesNo) {
        answer = strict ? Answer::No : Answer::Yes;
        std::fprintf(stderr, "[%s] -> %s\n", c.c_str(), strict ? "No" : "Yes");
    }
    std::vector<std::string> lines;
    if (where) lines = where();
    for (const std::string& line : lines) std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    if (log_) log_->boxes.push_back({c, std::string(text), icon, buttons, answer, std::move(lines)});
    if (strict && IsErrorBox(caption, icon)) {
        strictError_ = true;
        lock.unlock();
        if (onStrictError) onStrictError();
    }
    return answer;
}

void BatchHost::outputLine(Session&, std::string_view line) {
    std::lock_guard lock(mutex_);
    clearProgressLocked();
    // Each line reaches the system as it is made: a kill or a crash later loses none of them.
    StdoutLine(line);
    if (log_) log_->output.emplace_back(line);
}

void BatchHost::clearOutput(Session&) {}

// The form of a progress text with its numbers left out: "Queue: Elements 545 Faces 0" and "Queue:
// Elements 1054 Faces 2" are one text whose counts change.
namespace {

std::string ProgressForm(std::string_view text) {
    std::string form;
    for (char c : text) {
        const bool digit = c >= '0' && c <= '9';
        if (digit && !form.empty() && form.back() == '#') continue; // one mark for a whole number
        form += digit ? '#' : c;
    }
    return form;
}

} // namespace

bool BatchHost::statusChanged(int part, std::string_view text) {
    if (part < 0 || part > 2) return true;
    // Stage texts (part 0) print whenever they change; the progress texts of parts 1 and 2 when they
    // change more than their counts.
    std::string form = part == 0 ? std::string(text) : ProgressForm(text);
    if (shownStatus_[part] && form == lastStatus_[part]) return false;
    shownStatus_[part] = true;
    lastStatus_[part] = std::move(form);
    return true;
}

void BatchHost::postStatus(int part, std::string_view text) {
    std::lock_guard lock(mutex_);
    if (showStatus && statusChanged(part, text)) {
        clearProgressLocked();
        StdoutFlush();
        std::fprintf(stderr, "[status %d] %.*s\n", part, static_cast<int>(text.size()), text.data());
        std::fflush(stderr);
    }
    if (!progressLine || part > 1) return;
    if (part == 0) {
        stage_ = text;
        detail_.clear();
    } else {
        detail_ = text;
    }
    drawProgressLocked(part == 0);
}

std::uint32_t BatchHost::ticks() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void BatchHost::endProgress() {
    std::lock_guard lock(mutex_);
    clearProgressLocked();
}

void BatchHost::keepLog(RunLog* log) {
    std::lock_guard lock(mutex_);
    log_ = log;
}

void BatchHost::clearProgressLocked() {
    if (!progressShown_) return;
    StdoutFlush();
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    progressShown_ = false;
}

void BatchHost::drawProgressLocked(bool force) {
    // Progress texts come every 100 insertions; the terminal is redrawn at most ten times a second.
    const std::uint32_t now = ticks();
    if (!force && progressShown_ && now - lastDraw_ < 100) return;
    lastDraw_ = now;
    std::string line = stage_;
    if (!detail_.empty()) line += (line.empty() ? "" : "  ") + detail_;
    if (line.size() > 150) line.resize(150);
    StdoutFlush();
    std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
    std::fflush(stderr);
    progressShown_ = true;
}

} // namespace fw
