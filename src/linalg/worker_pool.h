// WorkerPool: a few threads that run the tasks of one loop with the calling thread, for the assembly and
// the vector kernels of the solve. Results stay independent of the number of threads because the work is
// cut into a fixed partition (blocks of a size that does not depend on the pool), every block writes only
// its own outputs, and reductions add the blocks' partial sums in block order.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <type_traits>
#include <vector>

namespace fw {

class WorkerPool {
  public:
    // threads: the total number of threads taking part, the caller included; 0 or less: one per core,
    // at most 8.
    explicit WorkerPool(int threads = 0);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int threads() const { return static_cast<int>(workers_.size()) + 1; }

    // Runs f(i) for every i in [0, count), each exactly once, on the caller and the workers; returns when
    // all have finished. Not reentrant.
    template <class F> void run(std::size_t count, F&& f) {
        if (count == 0) return;
        if (workers_.empty() || count == 1) {
            for (std::size_t i = 0; i < count; ++i) f(i);
            return;
        }
        auto call = [](void* ctx, std::size_t i) { (*static_cast<std::remove_reference_t<F>*>(ctx))(i); };
        dispatch(call, static_cast<void*>(&f), count);
    }

    // Runs f(t) once on every thread t = 0 .. threads()-1 at the same time (t = 0 is the caller), for
    // loops whose threads meet at a Barrier.
    template <class F> void runEach(F&& f) {
        if (workers_.empty()) {
            f(std::size_t(0));
            return;
        }
        auto call = [](void* ctx, std::size_t i) { (*static_cast<std::remove_reference_t<F>*>(ctx))(i); };
        each_ = true;
        dispatch(call, static_cast<void*>(&f), workers_.size() + 1);
        each_ = false;
    }

  private:
    using TaskFn = void (*)(void*, std::size_t);
    void dispatch(TaskFn fn, void* ctx, std::size_t count);
    void work();
    void loop(std::size_t self);

    std::vector<std::thread> workers_;
    TaskFn fn_ = nullptr;
    void* ctx_ = nullptr;
    std::size_t count_ = 0;
    bool each_ = false; // runEach: worker w runs task w + 1
    std::atomic<std::size_t> next_{0};
    std::atomic<int> busy_{0};
    std::atomic<std::uint32_t> generation_{0}; // 32 bits: waits on it are plain futex waits
    std::atomic<bool> stop_{false};
};

// A spinning barrier for the threads of one runEach.
class Barrier {
  public:
    explicit Barrier(int threads) : threads_(threads) {}
    void wait();

  private:
    const int threads_;
    std::atomic<int> arrived_{0};
    std::atomic<std::uint32_t> phase_{0};
};

// The thread counts of the parallel stages, all here so that --threads and the affinity mask mean the
// same everywhere. StageThreads: n itself when positive, else every available core; never more than the
// process's thread limit. ResolveThreadCount, for the solver's pool: the same, but at most 8 cores by
// default, since its kernels are bound by memory bandwidth long before they run out of cores.
int StageThreads(int n);
int ResolveThreadCount(int n);

// The cores this process may run on: those of its CPU affinity mask (what taskset, a cgroup cpuset or a
// scheduler's slot leaves it), at least 1.
int AvailableCores();

// The most threads any parallel stage of the process uses (the command line's --threads); 0, the
// default, leaves each stage its own choice among the available cores. Set it before the stages run.
void SetThreadLimit(int n);
int ThreadLimit();
// n capped by the thread limit, when one is set.
int LimitThreads(int n);

// Runs f(begin, end, block) over [0, n) cut into blocks of `block` items (the last one shorter), so that
// the partition depends on n and block only. pool may be null (everything on the caller).
template <class F> void ForEachBlock(WorkerPool* pool, std::size_t n, std::size_t block, F&& f) {
    const std::size_t blocks = (n + block - 1) / block;
    auto task = [&](std::size_t b) {
        const std::size_t begin = b * block;
        const std::size_t end = begin + block < n ? begin + block : n;
        f(begin, end, b);
    };
    if (pool)
        pool->run(blocks, task);
    else
        for (std::size_t b = 0; b < blocks; ++b) task(b);
}

} // namespace fw
