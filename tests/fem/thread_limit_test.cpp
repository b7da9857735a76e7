// The process's thread limit (the command line's --threads) reaches the solver's worker pool and the
// charge-sheet workers, and the default follows the cores the process may run on.
#include <gtest/gtest.h>

#include <algorithm>
#include <sched.h>

#include "charge/charge_sheet.h"
#include "linalg/worker_pool.h"

namespace fw {
namespace {

// Sets a limit for one test and lifts it again, so that no other test sees it.
struct LimitScope {
    explicit LimitScope(int n) { SetThreadLimit(n); }
    ~LimitScope() { SetThreadLimit(0); }
};

TEST(ThreadLimit, CapsThePoolAndTheSheetWorkers) {
    const int cores = AvailableCores();
    ASSERT_GE(cores, 1);
    const std::size_t bigJob = 1000000, evaluations = 1000; // far above the one-worker threshold
    struct Row {
        int limit, asked;
        int pool, sheets; // the pool's threads and the sheet workers for the big job
    } rows[] = {
        {0, 0, std::min(cores, 8), cores}, // no limit: the stages' own choice
        {0, 12, 12, 12},                   // an explicit count is kept without a limit
        {1, 0, 1, 1},                      // one core slot: one thread everywhere
        {1, 6, 1, 1},                      // also over an explicit count
        {3, 0, std::min(cores, 3), std::min(cores, 3)},
        {3, 2, 2, 2},                       // a smaller explicit count stays
        {20, 0, std::min(cores, 8), cores}, // a limit above the cores changes nothing
    };
    for (const Row& r : rows) {
        LimitScope scope(r.limit);
        SCOPED_TRACE(testing::Message() << "limit " << r.limit << ", asked " << r.asked);
        EXPECT_EQ(ResolveThreadCount(r.asked), r.pool);
        WorkerPool pool(r.asked);
        EXPECT_EQ(pool.threads(), r.pool);
        EXPECT_EQ(SheetWorkerCount(bigJob, evaluations, r.asked), r.sheets);
    }
    LimitScope scope(4);
    EXPECT_EQ(SheetWorkerCount(3, evaluations, 0), 1) << "a small job stays on the caller";
    EXPECT_EQ(SheetWorkerCount(2, evaluations, 8), 2) << "never more workers than points";
}

TEST(ThreadLimit, DefaultFollowsTheAffinityMask) {
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    const int here = sched_getcpu();
    ASSERT_GE(here, 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(here, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const int cores = AvailableCores(), pool = ResolveThreadCount(0);
    const int sheets = SheetWorkerCount(1000000, 1000, 0);
    sched_setaffinity(0, sizeof saved, &saved);
    EXPECT_EQ(cores, 1);
    EXPECT_EQ(pool, 1);
    EXPECT_EQ(sheets, 1);
}

} // namespace
} // namespace fw
