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

namespace {

constexpr std::uint64_t kClosed = 0xffffffffu;  // a chunk number no job reaches

std::uint64_t generationOf(std::uint64_t cursor) { return cursor >> 32; }

}  // namespace

void ThreadPool::runChunks(std::uint64_t cursor) {
    const std::uint64_t generation = generationOf(cursor);
    while (generationOf(cursor) == generation) {
        // Read before the claim; a claim that succeeds proves them the job's own,
        // as the job's fields change only while its cursor is closed.
        const std::size_t chunks = chunks_.load(std::memory_order_acquire);
        const auto* work = work_.load(std::memory_order_acquire);
        const std::size_t count = count_.load(std::memory_order_acquire);
        const std::size_t chunk = chunk_.load(std::memory_order_acquire);
        const auto* stop = stop_.load(std::memory_order_acquire);
        const std::uint64_t index = cursor & 0xffffffffu;
        if (index >= chunks) return;
        if (!cursor_.compare_exchange_weak(cursor, cursor + 1, std::memory_order_acq_rel, std::memory_order_acquire)) {
            continue;
        }
        if (failed_.load(std::memory_order_relaxed) || stop->stop_requested()) {
            skipped_.store(true, std::memory_order_relaxed);
        } else {
            const std::size_t begin = std::size_t(index) * chunk;
            try {
                (*work)(begin, std::min(count, begin + chunk));
            } catch (...) {
                std::lock_guard lock(mutex_);
                if (failure_ == nullptr) {
                    failure_ = std::current_exception();
                }
                failed_.store(true, std::memory_order_relaxed);
            }
        }
        // Past this the job's fields may change; only the pool's own are touched.
        if (finished_.fetch_add(1, std::memory_order_seq_cst) + 1 == chunks &&
            callerWaiting_.load(std::memory_order_seq_cst)) {
            std::lock_guard lock(mutex_);
            done_.notify_all();
        }
        cursor = cursor_.load(std::memory_order_acquire);
    }
}

void ThreadPool::workerLoop(std::stop_token stop) {
    std::uint64_t seen = generationOf(cursor_.load(std::memory_order_acquire));
    while (!stop.stop_requested()) {
        // The products of a decode step follow each other within microseconds: look
        // for the next job a little while before sleeping and paying for a wake-up.
        std::uint64_t cursor = cursor_.load(std::memory_order_acquire);
        for (int spin = 0; spin < kSpinRounds && generationOf(cursor) == seen; ++spin) {
            spinPause();
            cursor = cursor_.load(std::memory_order_acquire);
        }
        if (generationOf(cursor) == seen) {
            std::unique_lock lock(mutex_);
            sleepers_.fetch_add(1, std::memory_order_seq_cst);
            const bool woken = wake_.wait(lock, stop, [&] {
                cursor = cursor_.load(std::memory_order_seq_cst);
                return generationOf(cursor) != seen;
            });
            sleepers_.fetch_sub(1, std::memory_order_relaxed);
            if (!woken) return;
        }
        seen = generationOf(cursor);
        runChunks(cursor);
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
    const std::size_t chunk = std::max(std::max<std::size_t>(grain, 1), (count + parts - 1) / parts);
    const std::size_t chunks = (count + chunk - 1) / chunk;
    // The cursor is closed: no thread claims anything while the job is laid out.
    const std::uint64_t generation = generationOf(cursor_.load(std::memory_order_relaxed)) + 1;
    work_.store(&work, std::memory_order_release);
    count_.store(count, std::memory_order_release);
    chunk_.store(chunk, std::memory_order_release);
    chunks_.store(chunks, std::memory_order_release);
    stop_.store(&stop, std::memory_order_release);
    finished_.store(0, std::memory_order_relaxed);
    failed_.store(false, std::memory_order_relaxed);
    skipped_.store(false, std::memory_order_relaxed);
    failure_ = nullptr;
    cursor_.store(generation << 32, std::memory_order_seq_cst);
    if (chunks > 1 && sleepers_.load(std::memory_order_seq_cst) != 0) {
        std::lock_guard lock(mutex_);
        wake_.notify_all();
    }
    runChunks(generation << 32);
    // Every chunk is claimed; wait for the ones other threads still run.
    for (int spin = 0; spin < kSpinRounds && finished_.load(std::memory_order_acquire) != chunks; ++spin) {
        spinPause();
    }
    if (finished_.load(std::memory_order_acquire) != chunks) {
        std::unique_lock lock(mutex_);
        callerWaiting_.store(true, std::memory_order_seq_cst);
        done_.wait(lock, [&] { return finished_.load(std::memory_order_seq_cst) == chunks; });
        callerWaiting_.store(false, std::memory_order_relaxed);
    }
    cursor_.store(generation << 32 | kClosed, std::memory_order_release);
    std::exception_ptr failure;
    {
        std::lock_guard lock(mutex_);
        failure = failure_;
        failure_ = nullptr;
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (skipped_.load(std::memory_order_relaxed) && stop.stop_requested()) {
        throw EngineError(EngineErrorCode::Cancelled, "model job cancelled");
    }
}

}  // namespace sorvane::workspace::engine
