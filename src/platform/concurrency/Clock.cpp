/*
 * Runs real-time timers on one strand of the shared worker pool. schedule() stores the timer in a
 * mutex-guarded map and posts the start of its wait; cancel() looks the timer up and posts its
 * cancellation. Either way the wait's handler removes the map entry, and it calls `fire` only if
 * the wait ended without error.
 */
#include "platform/concurrency/Clock.h"

#include "platform/concurrency/ThreadPool.h"

#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>

#include <mutex>
#include <unordered_map>

namespace sorvane::concurrency {
namespace {

// Asio timers are not thread-safe objects, so every timer is started and
// cancelled on one strand of the pool.
class SteadyClock final : public Clock {
public:
    SteadyClock() : strand_(asio::make_strand(workerExecutor())) {}

    TimePoint now() const override { return std::chrono::steady_clock::now(); }

    TimerId schedule(TimePoint deadline, std::function<void()> fire) override {
        auto timer = std::make_shared<asio::steady_timer>(strand_, deadline);
        TimerId id = 0;
        {
            std::lock_guard lock(mutex_);
            id = ++lastId_;
            timers_.emplace(id, timer);
        }
        // Posted before the id is returned, so a cancel() using that id queues behind this on the
        // strand and finds a wait to abort. Cancelling first would abort nothing, and the timer
        // would still fire.
        asio::post(strand_, [this, id, timer, fire = std::move(fire)]() mutable {
            timer->async_wait([this, id, timer, fire = std::move(fire)](std::error_code error) {
                forget(id);
                if (!error) fire();
            });
        });
        return id;
    }

    void cancel(TimerId id) override {
        std::shared_ptr<asio::steady_timer> timer;
        {
            std::lock_guard lock(mutex_);
            auto found = timers_.find(id);
            if (found == timers_.end()) return;
            timer = found->second;
        }
        // A wait that has already expired, with its handler queued, is not aborted by this: `fire`
        // can still run after cancel() returns.
        asio::post(strand_, [timer] { timer->cancel(); });
    }

private:
    void forget(TimerId id) {
        std::lock_guard lock(mutex_);
        timers_.erase(id);
    }

    asio::strand<asio::thread_pool::executor_type> strand_;
    std::mutex mutex_;
    TimerId lastId_ = 0;
    std::unordered_map<TimerId, std::shared_ptr<asio::steady_timer>> timers_;
};

}  // namespace

Clock& steadyClock() {
    static SteadyClock* clock = new SteadyClock;  // outlives every timer, like the pool
    return *clock;
}

}  // namespace sorvane::concurrency
