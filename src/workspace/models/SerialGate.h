#pragma once

#include "workspace/models/detail/Resumption.h"

#include <asio/awaitable.hpp>
#include <asio/cancellation_state.hpp>
#include <asio/error.hpp>
#include <asio/this_coro.hpp>

#include <concepts>
#include <deque>
#include <mutex>
#include <stop_token>
#include <system_error>
#include <type_traits>

namespace sorvane::workspace {

/// First-in-first-out gate that lets one model job run at a time. The
/// application creates one and hands it to every model runtime; shutDown()
/// closes it for good at termination.
///
/// Refusals (a shut gate, a caller cancelled while it waited) throw Asio's
/// operation_aborted, the project's cancellation error. A waiting caller that
/// is cancelled keeps its place and fails only when its turn comes; a running
/// job is never interrupted by its caller's cancellation. Thread-safe.
class SerialGate {
public:
    SerialGate() = default;
    SerialGate(const SerialGate&) = delete;
    SerialGate& operator=(const SerialGate&) = delete;

    template <class Job>
    struct JobResult;
    template <class Job>
        requires std::invocable<Job&, std::stop_token>
    struct JobResult<Job> {
        using Type = typename std::invoke_result_t<Job&, std::stop_token>::value_type;
    };
    template <class Job>
        requires(!std::invocable<Job&, std::stop_token> && std::invocable<Job&>)
    struct JobResult<Job> {
        using Type = typename std::invoke_result_t<Job&>::value_type;
    };

    /// Runs `job` under the gate. `job` is an awaitable factory taking a
    /// std::stop_token (`stop`, raised by a time limit, which a long job
    /// checks between its steps), or one taking nothing.
    template <class Job>
    auto run(Job job, std::stop_token stop = {}) -> asio::awaitable<typename JobResult<Job>::Type>;

    /// Closes the gate: no job starts from now on, jobs waiting fail in their
    /// turn, and this returns once the running job and those waiters are done.
    asio::awaitable<void> shutDown();

    int maxObservedConcurrency() const;
    int activeCount() const;
    int startedOperationCount() const;
    bool isShuttingDown() const;
    /// A job or the shut-down holds the gate.
    bool isBusy() const;
    /// Callers waiting for their turn.
    std::size_t waitingCount() const;

private:
    // Waits until the caller owns the gate; not cut short by cancellation.
    asio::awaitable<void> acquire();
    void release();
    void started();
    void ended();

    static std::system_error cancellation() {
        return std::system_error(asio::error::make_error_code(asio::error::operation_aborted));
    }

    mutable std::mutex mutex_;
    bool busy_ = false;
    bool isShuttingDown_ = false;
    std::deque<detail::Resumption> waiters_;
    int maxObservedConcurrency_ = 0;
    int activeCount_ = 0;
    int startedOperationCount_ = 0;
};

template <class Job>
auto SerialGate::run(Job job, std::stop_token stop) -> asio::awaitable<typename JobResult<Job>::Type> {
    using T = typename JobResult<Job>::Type;
    // Cancellation is read at the gate, never thrown from inside the wait.
    co_await asio::this_coro::throw_if_cancelled(false);
    if (isShuttingDown()) throw cancellation();
    co_await acquire();
    const auto state = co_await asio::this_coro::cancellation_state;
    // A job whose time limit passed while it waited leaves without running.
    if (isShuttingDown() || state.cancelled() != asio::cancellation_type::none || stop.stop_requested()) {
        release();
        throw cancellation();
    }
    started();
    auto operation = [&] {
        if constexpr (std::invocable<Job&, std::stop_token>) {
            return job(stop);
        } else {
            return job();
        }
    }();
    auto result = co_await detail::runUninterrupted(std::move(operation));
    ended();
    release();
    if (result.error) std::rethrow_exception(result.error);
    if constexpr (!std::is_void_v<T>) co_return std::move(*result.value);
}

}  // namespace sorvane::workspace
