// A recording host that clears the solver's continue flag when a given status text is posted: the
// user's Break at a chosen stage of a solve.
#pragma once

#include <atomic>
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

} // namespace fw::testing
