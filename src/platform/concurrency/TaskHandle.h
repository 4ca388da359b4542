#pragma once

#include "platform/concurrency/TaskOutcome.h"
#include "platform/concurrency/detail/Serialised.h"

#include <asio/any_io_executor.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>

#include <atomic>
#include <concepts>
#include <memory>
#include <stop_token>
#include <type_traits>

namespace sorvane::concurrency {

namespace detail {

struct TaskState {
    explicit TaskState(asio::any_io_executor executor) : executor(std::move(executor)) {}
    asio::any_io_executor executor;
    std::stop_source stop;
    asio::cancellation_signal signal;  // touched only on `executor`
    std::atomic<bool> ended{false};
};

template <class Body>
struct TaskBodyTraits;

template <class T>
struct TaskBodyTraits<asio::awaitable<T>> {
    using Result = T;
};

template <class Body>
auto makeTaskAwaitable(Body& body, std::stop_token stop) {
    if constexpr (std::invocable<Body&, std::stop_token>) {
        return body(std::move(stop));
    } else {
        return std::move(body);
    }
}

template <class Body>
using TaskAwaitableOf = decltype(makeTaskAwaitable(std::declval<Body&>(), std::stop_token{}));

}  // namespace detail

/// Shared handle of a running task; copies refer to the same task. Dropping
/// the handle does not cancel the task.
class TaskHandle {
public:
    TaskHandle() = default;

    /// Any thread. Requests stop on the task's stop token at once and emits an
    /// Asio cancellation on the task's executor; the task then ends as
    /// cancelled whatever it returns. No effect on an ended task.
    void cancel() const {
        if (!state_ || state_->ended.load()) return;
        state_->stop.request_stop();
        asio::post(state_->executor, [state = state_] {
            if (!state->ended.load()) state->signal.emit(asio::cancellation_type::terminal);
        });
    }

    /// Any thread. False once the task has delivered its outcome (and for an
    /// empty handle).
    bool isRunning() const { return state_ && !state_->ended.load(); }

    /// The token a body started with a std::stop_token sees.
    std::stop_token stopToken() const { return state_ ? state_->stop.get_token() : std::stop_token(); }

    /// Made by spawnTask.
    explicit TaskHandle(std::shared_ptr<detail::TaskState> state) : state_(std::move(state)) {}

private:
    std::shared_ptr<detail::TaskState> state_;
};

namespace detail {

// spawnTask on an executor that is already serial.
template <class Body, class OnDone>
TaskHandle spawnSerial(asio::any_io_executor executor, Body body, OnDone onDone) {
    using Awaitable = TaskAwaitableOf<Body>;
    using T = typename TaskBodyTraits<Awaitable>::Result;
    auto state = std::make_shared<TaskState>(std::move(executor));
    auto task = outcomeOf(makeTaskAwaitable(body, state->stop.get_token()));
    asio::co_spawn(state->executor, std::move(task),
                   asio::bind_cancellation_slot(
                       state->signal.slot(),
                       [state, onDone = std::move(onDone)](std::exception_ptr error, TaskOutcome<T> outcome) mutable {
                           state->ended.store(true);
                           if (error) outcome = outcomeFromException<T>(error);
                           if (state->stop.stop_requested()) outcome = TaskOutcome<T>::cancelled();
                           onDone(std::move(outcome));
                       }));
    return TaskHandle(std::move(state));
}

}  // namespace detail

/// Starts a task on `executor` (on a strand of it, when it is the worker pool)
/// and calls `onDone(TaskOutcome<T>)` there once it has ended, however it
/// ended. `body` is either an asio::awaitable<T> or a callable taking a
/// std::stop_token and returning one; the callable form gives long loops a
/// token to poll with checkCancelled().
///
///     auto handle = spawnTask(main, [](std::stop_token stop) { return rebuild(stop); },
///                             [](TaskOutcome<int> outcome) { ... });
///
/// The callable itself must not be a coroutine (see Actor.h for why); it
/// returns the awaitable of a named coroutine.
template <class Executor, class Body, class OnDone>
TaskHandle spawnTask(const Executor& executor, Body body, OnDone onDone) {
    return detail::spawnSerial(detail::serialised(executor), std::move(body), std::move(onDone));
}

}  // namespace sorvane::concurrency
