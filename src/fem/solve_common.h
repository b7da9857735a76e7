// What the solve driver and the formulation units share: their block sizes, the clock of their timing
// lines and the test of the Break flag.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace fw::solve {

// Elements (or vertices) handed to a worker at a time.
inline constexpr std::size_t kElementBlock = 4096;
// Systems from this many rows on share the sweeps' levels among the threads.
inline constexpr std::uint32_t kSharedSweepRows = 100000;

// Seconds on the steady clock.
inline double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// True when the Break flag is down.
inline bool Clear(const std::atomic<bool>& flag) {
    return !flag.load();
}

} // namespace fw::solve
