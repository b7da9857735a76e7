// Long point sweeps of the field queries (GetFieldArray, the torque, the slices) done in blocks, so that
// a stop is seen between blocks of a few tens of milliseconds and a sweep that takes longer than a second
// posts its progress.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>

#include "host/host.h"

namespace fw {

// What a sweep watches: it goes on while *keepGoing stays set (no flag: to its end), and posts its
// progress to status part 2 through reporter with `format` (percentage, elapsed seconds, estimated
// total seconds), first after a second of work and then at most four times a second; when it posted
// any, the last text comes at its end.
struct SweepWatch {
    const std::atomic<bool>* keepGoing = nullptr;
    Reporter reporter;
    const char* format = "Field: %.2f%% Time: %.2fs (Est time: %.2fs)";
};

// Sheet evaluations per worker and block of a watched sweep: some tens of milliseconds of work.
inline constexpr std::size_t kWatchedEvaluationsPerWorker = 1000000;

// Points per block when each point costs `evaluationsPerPoint` sheet evaluations on `workers` workers.
inline std::size_t WatchedBlock(std::size_t evaluationsPerPoint, int workers) {
    const std::size_t work = static_cast<std::size_t>(std::max(workers, 1)) * kWatchedEvaluationsPerWorker;
    return std::max<std::size_t>(work / std::max<std::size_t>(evaluationsPerPoint, 1), 1);
}

// Runs sweep(begin, count) over [0, n) in blocks of `block` points in order, testing the flag before
// each block. Returns the number of points done (n unless stopped).
template <class Sweep>
std::size_t WatchedSweep(std::size_t n, std::size_t block, const SweepWatch& watch, Sweep&& sweep) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    Clock::time_point lastPost = start;
    bool posted = false;
    std::size_t postedDone = 0;
    auto post = [&](std::size_t done, Clock::time_point now) {
        const double elapsed = std::chrono::duration<double>(now - start).count();
        const double estimate =
            done == 0 ? 0.0 : elapsed * static_cast<double>(n) / static_cast<double>(done);
        watch.reporter.status(2, Format(watch.format, n == 0 ? 100.0 : 100.0 * done / n, elapsed, estimate));
        lastPost = now;
        posted = true;
        postedDone = done;
    };
    block = std::max<std::size_t>(block, 1);
    std::size_t done = 0;
    while (done < n && (!watch.keepGoing || watch.keepGoing->load(std::memory_order_relaxed))) {
        const std::size_t count = std::min(block, n - done);
        sweep(done, count);
        done += count;
        const Clock::time_point now = Clock::now();
        if (done < n && now - start >= std::chrono::seconds(1) &&
            (!posted || now - lastPost >= std::chrono::milliseconds(250)))
            post(done, now);
    }
    if (posted && postedDone != done) post(done, Clock::now());
    return done;
}

} // namespace fw
