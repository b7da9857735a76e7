// What the solve tests share: a recording host that clears the solver's continue flag when a given
// status text is posted (the user's Break at a chosen stage), and the check of the closing line.
#pragma once

#include <atomic>
#include <regex>
#include <string>
#include <string_view>

#include "host/recording_host.h"

namespace fw::testing {

class BreakingHost : public RecordingHost {
  public:
    std::string breakAt;
    std::atomic<bool>* flag = nullptr;
    void postStatus(int part, std::string_view text) override {
        RecordingHost::postStatus(part, text);
        if (flag && !breakAt.empty() && text == breakAt) *flag = false;
    }
};

// "Script --> Mesh Solving Ended (%ds)" with any whole number of seconds: a slow build (a sanitizer, a
// loaded machine) can take a second or more on the small test meshes.
inline bool IsSolvingEndedLine(const std::string& line) {
    static const std::regex pattern(R"(Script --> Mesh Solving Ended \([0-9]+s\))");
    return std::regex_match(line, pattern);
}

} // namespace fw::testing
