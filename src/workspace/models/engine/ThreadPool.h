#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace sorvane::workspace::engine {

/// The engine's own worker threads; they sleep between jobs, after looking for the
/// next one for up to about a hundred microseconds (a decode step is a quick run of
/// small jobs). One job runs at a time; the calling thread takes a share of the work too.
class ThreadPool {
public:
    /// `threads` counts the caller; 0 means one per processor.
    explicit ThreadPool(std::size_t threads = 0);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    std::size_t threadCount() const { return workers_.size() + 1; }

    /// Calls work(begin, end) on disjoint ranges covering [0, count), in chunks of at
    /// least `grain`. Throws EngineError(Cancelled) when `stop` was requested before
    /// the job finished; rethrows the first exception a chunk threw.
    void parallelFor(std::size_t count, std::size_t grain, const std::function<void(std::size_t, std::size_t)>& work,
                     std::stop_token stop = {});

    /// Returns once no pool of the process runs a job (at once when none does).
    /// Blocks the calling thread; never call it from inside a job.
    static void waitUntilEveryPoolIsIdle();

private:
    struct ActiveJob {
        ActiveJob();
        ~ActiveJob();
    };
    void runChunks(std::uint64_t cursor);
    void workerLoop(std::stop_token stop);

    std::vector<std::jthread> workers_;
    std::mutex jobMutex_;  // one job at a time
    // The current job. Threads claim its chunks by number off `cursor_` (the job's
    // generation in the high half, the next chunk in the low), without a lock: a
    // decode step is 141 short jobs. The fields below change only while the cursor
    // is closed, so a claim that succeeds saw the fields of its own job.
    alignas(64) std::atomic<std::uint64_t> cursor_{0xffffffffu};
    std::atomic<const std::function<void(std::size_t, std::size_t)>*> work_{nullptr};
    std::atomic<std::size_t> count_{0};
    std::atomic<std::size_t> chunk_{1};
    std::atomic<std::size_t> chunks_{0};
    std::atomic<const std::stop_token*> stop_{nullptr};
    alignas(64) std::atomic<std::size_t> finished_{0};  // chunks run or skipped
    std::atomic<bool> failed_{false};                  // failure_ is set
    std::atomic<bool> skipped_{false};                 // a chunk was left out after a stop
    std::atomic<bool> callerWaiting_{false};
    std::atomic<std::size_t> sleepers_{0};
    std::mutex mutex_;  // for sleeping and waking, and failure_
    std::condition_variable_any wake_;
    std::condition_variable done_;
    std::exception_ptr failure_;
};

}  // namespace sorvane::workspace::engine
