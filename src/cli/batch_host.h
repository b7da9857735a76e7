// The host of the headless command line: output lines to stdout, boxes and status texts to stderr.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "host/host.h"

namespace fw {

class BatchHost : public Host {
  public:
    bool strict = false;     // answer every Yes/No box No
    bool showStatus = false; // print status texts as "[status P] TEXT"
    // The lines that follow every box on stderr ("[where] FILE:LINE", ...); none when unset.
    std::function<std::vector<std::string>()> where;

    Answer message(std::string_view text, std::string_view caption, Icon icon, Buttons buttons) override;
    void outputLine(Session& session, std::string_view line) override;
    void clearOutput(Session& session) override;
    void postStatus(int part, std::string_view text) override;
    std::uint32_t ticks() override;

  private:
    std::mutex mutex_;
};

} // namespace fw
