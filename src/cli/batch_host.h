// The host of the headless command line: output lines to stdout, boxes and status texts to stderr.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "host/host.h"

namespace fw {

struct RunLog;

class BatchHost : public Host {
  public:
    bool strict = false; // answer every Yes/No box No; an error box ends the run (onStrictError)
    // Print status texts as "[status P] TEXT": a stage text (part 0) when it changes, a progress text
    // (parts 1 and 2) when it changes other than in its numbers (the progress line shows the counts).
    bool showStatus = false;
    // Show the stage texts (status part 0) and the progress texts (part 1) as one line on stderr,
    // rewritten in place (stderr must be a terminal).
    bool progressLine = false;
    // The lines that follow every box on stderr ("[where] FILE:LINE", ...); none when unset.
    std::function<std::vector<std::string>()> where;
    // With strict: called after an error box is shown (from the thread that raised it), to stop the run.
    std::function<void()> onStrictError;
    // Whether an error box was shown while strict was set.
    bool strictErrorShown() const { return strictError_; }

    Answer message(std::string_view text, std::string_view caption, Icon icon, Buttons buttons) override;
    void outputLine(Session& session, std::string_view line) override;
    void clearOutput(Session& session) override;
    void postStatus(int part, std::string_view text) override;
    std::uint32_t ticks() override;

    // Clears the progress line, so that the terminal is left as it was.
    void endProgress();
    // From now on every output line and box is also kept in log (null: no longer kept).
    void keepLog(RunLog* log);

  private:
    void clearProgressLocked();
    void drawProgressLocked(bool force);
    bool statusChanged(int part, std::string_view text);

    std::mutex mutex_;
    std::string stage_, detail_; // the texts of status parts 0 and 1 that the progress line shows
    bool progressShown_ = false;
    std::atomic<bool> strictError_{false};
    std::string lastStatus_[3]; // what --status printed last in each part (progress texts by form)
    bool shownStatus_[3] = {false, false, false};
    std::uint32_t lastDraw_ = 0;
    RunLog* log_ = nullptr;
};

} // namespace fw
