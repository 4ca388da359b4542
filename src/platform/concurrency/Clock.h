#pragma once

#include "platform/concurrency/detail/PendingCompletion.h"

#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <functional>

namespace sorvane::concurrency {

// ---------------------------------------------------------------------------
// Clocks
// ---------------------------------------------------------------------------

/// Time as services see it. Services take a Clock& so that tests can put a
/// ManualClock in its place; never read std::chrono clocks directly in code
/// whose timing is tested.
class Clock {
public:
    using Duration = std::chrono::steady_clock::duration;
    using TimePoint = std::chrono::steady_clock::time_point;
    using TimerId = std::uint64_t;

    virtual ~Clock() = default;

    /// Any thread.
    virtual TimePoint now() const = 0;

    /// Any thread. Calls `fire` once, on a thread of the clock's choosing,
    /// when `deadline` has passed (at once, if it already has). `fire` must be
    /// quick and must not block: it normally posts to an executor.
    virtual TimerId schedule(TimePoint deadline, std::function<void()> fire) = 0;

    /// Any thread. Forgets a timer; no effect when it has fired already.
    virtual void cancel(TimerId id) = 0;
};

/// The real monotonic clock; its timers wait on the shared thread pool and
/// fire there. Process-wide, never destroyed.
Clock& steadyClock();

// ---------------------------------------------------------------------------
// Waiting
// ---------------------------------------------------------------------------

/// Asio operation, signature void(std::error_code): completes when `deadline`
/// has passed on `clock`, or with asio::error::operation_aborted when the
/// waiter is cancelled. Completes on the waiter's executor.
template <class Token>
auto asyncWaitUntil(Clock& clock, Clock::TimePoint deadline, Token&& token) {
    return asio::async_initiate<Token, void(std::error_code)>(
        [&clock, deadline](auto handler) {
            auto id = std::make_shared<std::atomic<Clock::TimerId>>(0);
            auto pending = detail::makePendingCompletion<>(std::move(handler), [&clock, id] {
                if (auto timer = id->load()) clock.cancel(timer);
            });
            id->store(clock.schedule(deadline, [pending] { pending->tryComplete({}); }));
        },
        token);
}

/// Sleeps until `deadline`. Cancellation ends the sleep early by throwing
/// std::system_error(asio::error::operation_aborted), so the task ends as
/// cancelled. `clock` must outlive the sleep.
inline asio::awaitable<void> sleepUntil(Clock& clock, Clock::TimePoint deadline) {
    return asyncWaitUntil(clock, deadline, asio::use_awaitable);
}

/// sleepUntil(clock, clock.now() + duration).
inline asio::awaitable<void> sleepFor(Clock& clock, Clock::Duration duration) {
    return asyncWaitUntil(clock, clock.now() + duration, asio::use_awaitable);
}

}  // namespace sorvane::concurrency
