#pragma once

#include "platform/concurrency/Clock.h"

#include <functional>

namespace sorvane::app::detail {

/// One cancellable delayed call on a clock whose timers fire on the owner's
/// thread. Scheduling again replaces the pending call; the call may destroy
/// the timer's owner.
class ClockTimer {
public:
    explicit ClockTimer(concurrency::Clock& clock) : clock_(clock) {}
    ~ClockTimer() { cancel(); }
    ClockTimer(const ClockTimer&) = delete;
    ClockTimer& operator=(const ClockTimer&) = delete;

    void schedule(concurrency::Clock::Duration delay, std::function<void()> action) {
        cancel();
        id_ = clock_.schedule(clock_.now() + delay, [this, action = std::move(action)] {
            id_ = 0;
            action();
        });
    }
    void cancel() {
        if (id_ != 0) clock_.cancel(id_);
        id_ = 0;
    }
    bool pending() const { return id_ != 0; }

private:
    concurrency::Clock& clock_;
    concurrency::Clock::TimerId id_ = 0;
};

}  // namespace sorvane::app::detail
