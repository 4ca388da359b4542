/*
 * Keeps simulated time and a map of timers ordered by deadline, both guarded by one mutex.
 * schedule() fires a due timer itself and stores a later one, which advance() takes out and fires
 * as it steps time forward. Callbacks run with the mutex released, so they may call back into the
 * clock.
 */
#include "platform/concurrency/ManualClock.h"

#include <algorithm>
#include <cassert>

namespace sorvane::concurrency {

ManualClock::ManualClock() : now_(TimePoint{} + std::chrono::hours(24)) {}

Clock::TimePoint ManualClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

Clock::TimerId ManualClock::schedule(TimePoint deadline, std::function<void()> fire) {
    TimerId id = 0;
    {
        std::lock_guard lock(mutex_);
        id = ++lastId_;
        // A deadline equal to now_ counts as passed, so `fire` runs below before the caller has
        // the id.
        if (deadline > now_) {
            timers_.emplace(std::pair{deadline, id}, std::move(fire));
            return id;
        }
    }
    fire();
    return id;
}

void ManualClock::cancel(TimerId id) {
    std::lock_guard lock(mutex_);
    auto found = std::find_if(timers_.begin(), timers_.end(), [id](const auto& entry) { return entry.first.second == id; });
    if (found != timers_.end()) timers_.erase(found);
}

void ManualClock::advance(Duration duration, const std::function<void()>& settle) {
    assert(duration >= Duration::zero());
    TimePoint target;
    {
        std::lock_guard lock(mutex_);
        target = now_ + duration;
    }
    // The earliest timer is looked up afresh on each pass, so timers added by `fire` or `settle`
    // count too. Advancing 300 ms with a timer at 100 that schedules one at 250 fires both, with
    // now() at 100 and 250, then ends at 300.
    for (;;) {
        std::function<void()> fire;
        {
            std::lock_guard lock(mutex_);
            if (timers_.empty() || timers_.begin()->first.first > target) {
                now_ = target;
                return;
            }
            auto first = timers_.begin();
            now_ = std::max(now_, first->first.first);
            fire = std::move(first->second);
            timers_.erase(first);
        }
        fire();
        if (settle) settle();
    }
}

std::size_t ManualClock::pendingTimers() const {
    std::lock_guard lock(mutex_);
    return timers_.size();
}

std::optional<Clock::TimePoint> ManualClock::nextDeadline() const {
    std::lock_guard lock(mutex_);
    if (timers_.empty()) return std::nullopt;
    return timers_.begin()->first.first;
}

}  // namespace sorvane::concurrency
