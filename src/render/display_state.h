// DisplayState: what a view keeps for rebuilding its lists 4 to 9 from either thread: the lock that
// serialises rebuilds, the rebuilds asked for on the user-interface thread and deferred, the slice
// sampling that runs off the user-interface thread, and the script's drawing in progress.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <thread>

#include "render/draw_list.h"

namespace fw {

// Rebuilds the user-interface thread can ask for (bits of DisplayState::pending).
enum DisplayRebuild : unsigned {
    kRebuildStructures = 1,     // lists 6 and 5
    kRebuildFieldKeepSlice = 2, // lists 9 and 8 from the stored slice (list 7 in element mode)
    kRebuildField = 4,          // the slice sampled again and lists 7, 9 and 8
};

// What the field lists were last built from, so that a picture of the final state can tell whether they
// show the Session's last solution and charge sheets.
struct FieldStamp {
    bool valid = false;
    bool solved = false;
    std::size_t elements = 0, sheets = 0;
    bool operator==(const FieldStamp&) const = default;
};

struct DisplayState {
    // Held by whichever thread rebuilds lists 5 to 9 (the script's worker, the user-interface thread or
    // the slice job), so that two rebuilds never interleave their ready flags and lists.
    std::mutex rebuild;
    std::atomic<unsigned> pending{0};
    // The slice sampling started from the user-interface thread; it reads the Mesh, so it runs only
    // while no script runs, and Run breaks it off and waits for it first.
    std::thread job;
    std::atomic<bool> jobRunning{false};
    // Set when a frame timer serves this view's redraw requests (the desktop shell); without one,
    // Refresh has nothing to wait for.
    std::atomic<bool> framesServed{false};
    // Written by the field rebuild under `rebuild`.
    FieldStamp fieldStamp;

    // The script's drawing between GraphicsStart and GraphicsEnd (worker thread only).
    DrawList scriptDraft;
    bool drafting = false;
    int primitive = -1; // the primitive open in the draft: -1 none, -2 an unknown type (draws nothing)

    DisplayState() = default;
    DisplayState(const DisplayState&) = delete;
    DisplayState& operator=(const DisplayState&) = delete;
    ~DisplayState() {
        if (job.joinable()) job.join();
    }
};

} // namespace fw
