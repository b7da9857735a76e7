// The host of the headless command line: output lines to stdout, boxes and status texts to stderr.
#pragma once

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
    bool strict = false;     // answer every Yes/No box No
    bool showStatus = false; // print status texts as "[status P] TEXT"
    // Show the stage texts (status part 0) and the progress texts (part 1) as one line on stderr,
    // rewritten in place (stderr must be a terminal).
    bool progressLine = false;
    // The lines that follow every box on stderr ("[where] FILE:LINE", ...); none when unset.
    std::function<std::vector<std::string>()> where;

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

    std::mutex mutex_;
    std::string stage_, detail_; // the texts of status parts 0 and 1 that the progress line shows
    bool progressShown_ = false;
    std::uint32_t lastDraw_ = 0;
    RunLog* log_ = nullptr;
};

} // namespace fw
