#pragma once

#include "platform/concurrency/MainLoop.h"
#include "platform/concurrency/ManualClock.h"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <atomic>
#include <chrono>
#include <functional>

namespace sorvane::concurrency {

/// The main loop of tests: nothing runs until the test pumps it, on the test's
/// thread, and time moves only through advance(). Other threads may post.
///
///     ManualMainLoop main;
///     asio::co_spawn(main.executor(), debounced(main.clock()), asio::detached);
///     main.runUntilIdle();                 // runs up to the first sleep
///     main.advance(std::chrono::milliseconds(300));  // fires it, runs what follows
class ManualMainLoop final : public MainLoop {
public:
    ManualMainLoop();
    ~ManualMainLoop() override;

    ManualClock& clock() override { return clock_; }
    void post(MainJob job) override;

    /// Runs ready jobs, and the jobs they post, until none is ready. Returns
    /// how many ran.
    std::size_t runUntilIdle();

    /// Runs one ready job; false when none was ready.
    bool runOne();

    /// ManualClock::advance, running the loop until idle after each timer
    /// that fires and once at the end.
    void advance(Clock::Duration duration);

    /// For work that finishes on real worker threads: runs the loop, waiting
    /// for posts, until `done()` holds (true) or `realLimit` of wall-clock time
    /// has passed (false).
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds realLimit = std::chrono::seconds(20));

private:
    // Declared before the clock so that timers the clock still holds are
    // destroyed while the context they post to is alive.
    asio::io_context context_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    ManualClock clock_;
    // Posts still inside asio::post on other threads; the destructor waits
    // for them, since asio signals its waiters after queueing the job.
    std::atomic<int> posting_{0};
};

}  // namespace sorvane::concurrency
