// WorkerPool: workers that spin briefly between the loops of one solve and sleep otherwise.
#include "linalg/worker_pool.h"

#include <algorithm>
#include <chrono>
#include <sched.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define FW_PAUSE() _mm_pause()
#else
#define FW_PAUSE() ((void)0)
#endif

namespace fw {

namespace {
// Spin this long for the next loop before sleeping: the gaps between the kernels of one iteration are
// much shorter, the gaps between solves much longer.
constexpr auto kSpin = std::chrono::microseconds(100);
} // namespace

namespace {
std::atomic<int> gThreadLimit{0};
} // namespace

int AvailableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

void SetThreadLimit(int n) {
    gThreadLimit.store(std::max(n, 0), std::memory_order_relaxed);
}
int ThreadLimit() {
    return gThreadLimit.load(std::memory_order_relaxed);
}

int LimitThreads(int n) {
    const int limit = ThreadLimit();
    return limit > 0 ? std::min(n, limit) : n;
}

int StageThreads(int n) {
    return LimitThreads(n > 0 ? n : AvailableCores());
}

int ResolveThreadCount(int n) {
    return n > 0 ? LimitThreads(n) : LimitThreads(std::clamp(AvailableCores(), 1, 8));
}

WorkerPool::WorkerPool(int threads) {
    const int n = ResolveThreadCount(threads);
    workers_.reserve(static_cast<std::size_t>(n - 1));
    for (int i = 1; i < n; ++i) workers_.emplace_back([this, i] { loop(static_cast<std::size_t>(i)); });
}

WorkerPool::~WorkerPool() {
    stop_.store(true);
    generation_.fetch_add(1);
    generation_.notify_all();
    for (std::thread& t : workers_) t.join();
}

void WorkerPool::work() {
    for (;;) {
        const std::size_t i = next_.fetch_add(1, std::memory_order_relaxed);
        if (i >= count_) return;
        fn_(ctx_, i);
    }
}

void WorkerPool::loop(std::size_t self) {
    std::uint32_t seen = 0;
    for (;;) {
        // Wait for a new generation: spin first, then sleep on the counter.
        const auto until = std::chrono::steady_clock::now() + kSpin;
        std::uint32_t g;
        int spins = 0;
        while ((g = generation_.load()) == seen) {
            FW_PAUSE();
            if (++spins % 64 == 0 && std::chrono::steady_clock::now() > until) {
                generation_.wait(seen);
            }
        }
        seen = g;
        if (stop_.load()) return;
        if (each_)
            fn_(ctx_, self);
        else
            work();
        if (busy_.fetch_sub(1) == 1) busy_.notify_one();
    }
}

void WorkerPool::dispatch(TaskFn fn, void* ctx, std::size_t count) {
    fn_ = fn;
    ctx_ = ctx;
    count_ = count;
    next_.store(0, std::memory_order_relaxed);
    busy_.store(static_cast<int>(workers_.size()));
    generation_.fetch_add(1); // publishes the job (sequentially consistent)
    generation_.notify_all();
    if (each_)
        fn_(ctx, 0);
    else
        work();
    // Wait for the workers to leave the job.
    const auto until = std::chrono::steady_clock::now() + kSpin;
    int spins = 0;
    for (int b; (b = busy_.load()) != 0;) {
        FW_PAUSE();
        if (++spins % 64 == 0 && std::chrono::steady_clock::now() > until) busy_.wait(b);
    }
}

} // namespace fw

namespace fw {

void Barrier::wait() {
    const std::uint32_t phase = phase_.load();
    if (arrived_.fetch_add(1) + 1 == threads_) {
        arrived_.store(0);
        phase_.fetch_add(1);
        phase_.notify_all();
        return;
    }
    const auto until = std::chrono::steady_clock::now() + kSpin;
    int spins = 0;
    while (phase_.load() == phase) {
        FW_PAUSE();
        if (++spins % 64 == 0 && std::chrono::steady_clock::now() > until) phase_.wait(phase);
    }
}

} // namespace fw
