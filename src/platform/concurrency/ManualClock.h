#pragma once

#include "platform/concurrency/Clock.h"

#include <map>
#include <mutex>
#include <optional>

namespace sorvane::concurrency {

/// A clock that moves only when told to, for tests of timeouts, debouncing and
/// ordering. Thread-safe; timers fire on the thread that calls advance().
class ManualClock final : public Clock {
public:
    /// Starts at a fixed, arbitrary time point well after the clock's epoch.
    ManualClock();

    TimePoint now() const override;
    /// A deadline that has passed fires at once, inside this call.
    TimerId schedule(TimePoint deadline, std::function<void()> fire) override;
    void cancel(TimerId id) override;

    /// Moves time forward by `duration`, firing the timers that come due in
    /// deadline order (scheduling order for equal deadlines), with now() set
    /// to each deadline as it fires. `settle`, when given, runs after each fire
    /// so that work those timers start (a further sleep, say) is scheduled
    /// before time moves on.
    void advance(Duration duration, const std::function<void()>& settle = {});

    /// Timers scheduled and neither fired nor cancelled.
    std::size_t pendingTimers() const;

    /// The earliest pending deadline, if any: lets a test see which wait the
    /// code under test has entered before it moves time.
    std::optional<TimePoint> nextDeadline() const;

private:
    mutable std::mutex mutex_;
    TimePoint now_;
    TimerId lastId_ = 0;
    // Keyed by (deadline, id): iteration order is firing order.
    std::map<std::pair<TimePoint, TimerId>, std::function<void()>> timers_;
};

}  // namespace sorvane::concurrency
