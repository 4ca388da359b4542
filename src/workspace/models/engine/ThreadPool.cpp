#include "workspace/models/engine/ThreadPool.h"

#include "workspace/models/engine/EngineError.h"

#include <algorithm>

namespace sorvane::workspace::engine {

namespace {

// Rounds of looking before a thread sleeps: about a hundred microseconds where a pause
// instruction takes 140 cycles (recent Intel cores), under ten where it takes ten.
constexpr int kSpinRounds = 2000;

inline void spinPause() {
#if defined(__x86_64__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

ThreadPool::ThreadPool(std::size_t threads) {
    if (threads == 0) {
        threads = std::max(1u, std::thread::hardware_concurrency());
    }
    for (std::size_t i = 1; i < threads; ++i) {
        workers_.emplace_back([this](std::stop_token stop) { workerLoop(stop); });
    }
}

ThreadPool::~ThreadPool() {
    for (auto& worker : workers_) {
        worker.request_stop();
    }
    wake_.notify_all();
    // Joined here: the workers use the members below, which go before workers_ would.
    workers_.clear();
}

void ThreadPool::runChunks(const std::function<void(std::size_t, std::size_t)>& work, std::size_t count,
                           std::size_t chunk, const std::stop_token& stop) {
    // Chunks are taken off one counter without the mutex: the threads of a decode
    // step's short jobs would otherwise queue on it for every chunk.
    while (!failed_.load(std::memory_order_relaxed) && !stop.stop_requested()) {
        const std::size_t begin = next_.fetch_add(chunk, std::memory_order_relaxed);
        if (begin >= count) return;
        try {
            work(begin, std::min(count, begin + chunk));
        } catch (...) {
            std::lock_guard lock(mutex_);
            if (failure_ == nullptr) {
                failure_ = std::current_exception();
            }
            failed_.store(true, std::memory_order_relaxed);
        }
    }
}

void ThreadPool::workerLoop(std::stop_token stop) {
    std::size_t seen = 0;
    std::unique_lock lock(mutex_);
    while (true) {
        // The products of a decode step follow each other within microseconds: look
        // for the next job a little while before sleeping and paying for a wake-up.
        lock.unlock();
        for (int spin = 0; spin < kSpinRounds && published_.load(std::memory_order_acquire) == seen; ++spin) {
            spinPause();
        }
        lock.lock();
        if (!wake_.wait(lock, stop, [&] { return generation_ != seen; })) {
            return;
        }
        seen = generation_;
        ++busy_;
        running_.store(busy_, std::memory_order_relaxed);
        // The job stays as it is while this thread counts as busy; between jobs
        // there is no work and count_ is 0.
        const auto* work = work_;
        const std::size_t count = count_;
        const std::size_t chunk = chunk_;
        const std::stop_token jobStop = stop_;
        lock.unlock();
        if (work != nullptr) runChunks(*work, count, chunk, jobStop);
        lock.lock();
        running_.store(--busy_, std::memory_order_release);
        if (busy_ == 0) {
            done_.notify_all();
        }
    }
}

namespace {

// Jobs running in any pool of the process, for waitUntilEveryPoolIsIdle().
std::atomic<std::size_t> activeJobs{0};

}  // namespace

ThreadPool::ActiveJob::ActiveJob() { activeJobs.fetch_add(1, std::memory_order_acq_rel); }

ThreadPool::ActiveJob::~ActiveJob() {
    if (activeJobs.fetch_sub(1, std::memory_order_acq_rel) == 1) activeJobs.notify_all();
}

void ThreadPool::waitUntilEveryPoolIsIdle() {
    for (std::size_t running = activeJobs.load(std::memory_order_acquire); running != 0;
         running = activeJobs.load(std::memory_order_acquire)) {
        activeJobs.wait(running, std::memory_order_acquire);
    }
}

void ThreadPool::parallelFor(std::size_t count, std::size_t grain, const std::function<void(std::size_t, std::size_t)>& work,
                             std::stop_token stop) {
    if (stop.stop_requested()) {
        throw EngineError(EngineErrorCode::Cancelled, "model job cancelled");
    }
    if (count == 0) {
        return;
    }
    std::lock_guard job(jobMutex_);
    const ActiveJob active;
    const std::size_t parts = threadCount() * 4;
    {
        std::lock_guard lock(mutex_);
        work_ = &work;
        count_ = count;
        chunk_ = std::max(std::max<std::size_t>(grain, 1), (count + parts - 1) / parts);
        next_.store(0, std::memory_order_relaxed);
        stop_ = stop;
        failure_ = nullptr;
        failed_.store(false, std::memory_order_relaxed);
        ++generation_;
        published_.store(generation_, std::memory_order_release);
    }
    if (count > chunk_) {
        wake_.notify_all();
    }
    runChunks(work, count, chunk_, stop);
    for (int spin = 0; spin < kSpinRounds && running_.load(std::memory_order_acquire) != 0; ++spin) {
        spinPause();
    }
    std::unique_lock lock(mutex_);
    // Workers that woke late find no chunks left and leave at once.
    done_.wait(lock, [&] {
        return busy_ == 0 && (next_.load(std::memory_order_relaxed) >= count_ || failure_ != nullptr ||
                              stop_.stop_requested());
    });
    work_ = nullptr;
    count_ = 0;
    const auto failure = failure_;
    failure_ = nullptr;
    const bool cancelled = next_.load(std::memory_order_relaxed) < count && stop_.stop_requested();
    stop_ = {};
    lock.unlock();
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (cancelled) {
        throw EngineError(EngineErrorCode::Cancelled, "model job cancelled");
    }
}

}  // namespace sorvane::workspace::engine
