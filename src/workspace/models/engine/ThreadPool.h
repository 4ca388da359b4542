#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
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
    void runChunks(const std::function<void(std::size_t, std::size_t)>& work, std::size_t count, std::size_t chunk,
                   const std::stop_token& stop);
    void workerLoop(std::stop_token stop);

    std::vector<std::jthread> workers_;
    std::mutex jobMutex_;  // one job at a time
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::condition_variable done_;
    std::size_t generation_ = 0;
    std::atomic<std::size_t> published_{0};  // generation_, for looking without the mutex
    std::atomic<std::size_t> running_{0};    // busy_, likewise
    std::size_t busy_ = 0;
    // The current job, guarded by mutex_ (next_ and failed_ change during it).
    const std::function<void(std::size_t, std::size_t)>* work_ = nullptr;
    std::size_t count_ = 0;
    std::size_t chunk_ = 1;
    std::atomic<std::size_t> next_{0};  // the next chunk's first index, taken without the mutex
    std::stop_token stop_;
    std::exception_ptr failure_;
    std::atomic<bool> failed_{false};  // failure_ is set
};

}  // namespace sorvane::workspace::engine
