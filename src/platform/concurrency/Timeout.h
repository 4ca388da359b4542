#pragma once

#include "platform/concurrency/Clock.h"
#include "platform/concurrency/TaskHandle.h"
#include "platform/concurrency/TaskOutcome.h"

#include <asio/experimental/awaitable_operators.hpp>

#include <concepts>
#include <memory>
#include <stop_token>

namespace sorvane::concurrency {

namespace detail {

// Requests stop the moment time is up (or the race is cancelled), before the
// race waits for the task to wind down.
inline asio::awaitable<void> stopAfter(Clock& clock, Clock::Duration limit, std::shared_ptr<std::stop_source> stop) {
    std::exception_ptr error;
    try {
        co_await sleepFor(clock, limit);
    } catch (...) {
        error = std::current_exception();
    }
    stop->request_stop();
    if (error) std::rethrow_exception(error);
}

template <class T>
asio::awaitable<TaskOutcome<T>> race(Clock& clock, Clock::Duration limit, asio::awaitable<T> task,
                                     std::shared_ptr<std::stop_source> stop) {
    using namespace asio::experimental::awaitable_operators;
    std::exception_ptr error;
    try {
        // Named operands keep the co_await expression free of temporaries (see Actor.h).
        auto work = outcomeOf(std::move(task));
        auto timer = stopAfter(clock, limit, std::move(stop));
        auto both = std::move(work) || std::move(timer);
        auto first = co_await std::move(both);
        if (first.index() == 0) co_return std::move(std::get<0>(first));
        co_return TaskOutcome<T>::timedOut();
    } catch (...) {
        error = std::current_exception();
    }
    co_return outcomeFromException<T>(error);
}

}  // namespace detail

/// Runs `task` with a time limit on `clock`. When the limit passes first the
/// task is cancelled and, once it has wound down, the result is timedOut; a
/// result that comes first is passed through. Never throws: failures and
/// cancellation of the caller come back as outcomes.
///
/// `task` may also be a callable taking a std::stop_token and returning the
/// awaitable; the token is requested to stop when time is up, which reaches
/// loops that do not suspend.
template <class T>
asio::awaitable<TaskOutcome<T>> withTimeout(Clock& clock, Clock::Duration limit, asio::awaitable<T> task) {
    return detail::race(clock, limit, std::move(task), std::make_shared<std::stop_source>());
}

template <class F>
    requires std::invocable<F&, std::stop_token>
auto withTimeout(Clock& clock, Clock::Duration limit, F makeTask)
    -> asio::awaitable<TaskOutcome<typename detail::TaskBodyTraits<std::invoke_result_t<F&, std::stop_token>>::Result>> {
    auto stop = std::make_shared<std::stop_source>();
    return detail::race(clock, limit, makeTask(stop->get_token()), stop);
}

}  // namespace sorvane::concurrency
