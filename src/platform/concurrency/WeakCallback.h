#pragma once

#include "platform/concurrency/Clock.h"
#include "platform/concurrency/TaskHandle.h"

#include <functional>
#include <memory>
#include <utility>

namespace sorvane::concurrency {

/// A callback bound to an object it does not keep alive: calling it calls
/// `function(target, args...)` while the target exists and does nothing once
/// it is gone. `function` may be a member function pointer.
///
///     asio::post(main, weakCallback(weak_from_this(), &LibraryModel::reload));
template <class T, class F>
auto weakCallback(std::weak_ptr<T> target, F function) {
    return [target = std::move(target), function = std::move(function)](auto&&... args) mutable {
        if (auto strong = target.lock()) std::invoke(function, *strong, std::forward<decltype(args)>(args)...);
    };
}

namespace detail {

template <class F>
asio::awaitable<void> callAfter(Clock& clock, Clock::Duration delay, F function) {
    co_await sleepFor(clock, delay);
    function();
}

}  // namespace detail

/// Calls `function()` on `executor` once `delay` has passed on `clock`, unless
/// the returned handle is cancelled first. With weakCallback it does nothing
/// once its target is gone:
///
///     saveTimer_ = runAfter(main, clock, 2s, weakCallback(weak_from_this(), &Session::autosave));
template <class Executor, class F>
TaskHandle runAfter(const Executor& executor, Clock& clock, Clock::Duration delay, F function) {
    return spawnTask(executor, detail::callAfter(clock, delay, std::move(function)), [](TaskOutcome<void>) {});
}

}  // namespace sorvane::concurrency
