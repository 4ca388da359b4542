#pragma once

#include "platform/concurrency/ThreadPool.h"

#include <asio/post.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace sorvane::workspace::test {

/// Holds every thread of the shared worker pool, as a big library's
/// indexing, discovery and embedding can, until released or gone.
class BusySharedWorkers {
public:
    BusySharedWorkers()
    {
        for (unsigned i = 0; i < threads_; ++i)
            asio::post(concurrency::workerExecutor(), [held = held_] {
                std::unique_lock lock(held->mutex);
                ++held->taken;
                held->changed.notify_all();
                held->changed.wait(lock, [&] { return held->released; });
            });
    }
    ~BusySharedWorkers() { release(); }
    BusySharedWorkers(const BusySharedWorkers&) = delete;
    BusySharedWorkers& operator=(const BusySharedWorkers&) = delete;

    /// Whether every thread has taken its job (work queued before may still
    /// have held some for a while).
    bool allTaken()
    {
        std::unique_lock lock(held_->mutex);
        return held_->changed.wait_for(lock, std::chrono::seconds(60), [&] { return held_->taken == threads_; });
    }
    void release()
    {
        std::lock_guard lock(held_->mutex);
        held_->released = true;
        held_->changed.notify_all();
    }

    /// Lets the threads go and waits until every job queued behind them has
    /// finished: once one new job runs on each thread at the same time, no
    /// earlier job can still be running. Whether that happened in time.
    bool releaseAndWaitForIdle()
    {
        release();
        auto met = std::make_shared<Held>();
        for (unsigned i = 0; i < threads_; ++i)
            asio::post(concurrency::workerExecutor(), [met, threads = threads_] {
                std::unique_lock lock(met->mutex);
                ++met->taken;
                met->changed.notify_all();
                met->changed.wait(lock, [&] { return met->taken == threads; });
            });
        std::unique_lock lock(met->mutex);
        return met->changed.wait_for(lock, std::chrono::seconds(60), [&] { return met->taken == threads_; });
    }

private:
    struct Held {
        std::mutex mutex;
        std::condition_variable changed;
        unsigned taken = 0;
        bool released = false;
    };
    const unsigned threads_ = std::max(2u, std::thread::hardware_concurrency());
    std::shared_ptr<Held> held_ = std::make_shared<Held>();
};

}  // namespace sorvane::workspace::test
