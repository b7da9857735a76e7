// BatchHost: the command line's view of boxes, output lines and status texts.
#include "cli/batch_host.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "cli/run_record.h"

namespace fw {

Answer BatchHost::message(std::string_view text, std::string_view caption, Icon icon, Buttons buttons) {
    std::lock_guard lock(mutex_);
    clearProgressLocked();
    std::fflush(stdout); // keep the order of output lines and boxes on a shared terminal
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
    return answer;
}

void BatchHost::outputLine(Session&, std::string_view line) {
    std::lock_guard lock(mutex_);
    clearProgressLocked();
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    if (log_) log_->output.emplace_back(line);
}

void BatchHost::clearOutput(Session&) {}

void BatchHost::postStatus(int part, std::string_view text) {
    std::lock_guard lock(mutex_);
    if (showStatus) {
        clearProgressLocked();
        std::fflush(stdout);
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
    std::fflush(stdout);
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
    std::fflush(stdout);
    std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
    std::fflush(stderr);
    progressShown_ = true;
}

} // namespace fw
