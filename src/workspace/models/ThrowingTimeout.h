#pragma once

#include "platform/concurrency/Clock.h"
#include "workspace/models/LocalRuntimeError.h"
#include "workspace/models/detail/Resumption.h"

#include <asio/cancellation_state.hpp>
#include <asio/error.hpp>
#include <asio/this_coro.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <stop_token>
#include <system_error>
#include <type_traits>

namespace sorvane::workspace {

namespace detail {

struct TimeLimitRace {
    enum : int { open = 0, operationFirst = 1, timerFirst = 2 };
    std::atomic<int> first{open};
    std::stop_source stop;
};

inline bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::system_error& failure) {
        return failure.code() == asio::error::operation_aborted;
    } catch (...) {
        return false;
    }
}

}  // namespace detail

/// Time limits of model calls.
struct ThrowingTimeout {
    /// Runs the awaitable that `makeOperation(std::stop_token)` returns against a
    /// limit of `seconds` on `clock`. When the limit passes first the token is
    /// raised and, once the operation has returned (a model job stops at its next
    /// step), LocalRuntimeError::timedOut(seconds) is thrown. A result or an error
    /// that comes first passes through unchanged. The caller's cancellation does
    /// reaches the operation as an Asio cancellation (SerialGate turns a waiting
    /// job away, and never interrupts a running one); once the operation has
    /// ended, the cancellation error is thrown. An operation that is refused with a cancellation error of its own
    /// while the caller is not cancelled leaves the timer running, and the call
    /// ends with timedOut when the limit passes.
    template <class MakeOperation>
    static auto run(concurrency::Clock& clock, double seconds, MakeOperation makeOperation)
        -> asio::awaitable<typename std::invoke_result_t<MakeOperation&, std::stop_token>::value_type>;
};

template <class MakeOperation>
auto ThrowingTimeout::run(concurrency::Clock& clock, double seconds, MakeOperation makeOperation)
    -> asio::awaitable<typename std::invoke_result_t<MakeOperation&, std::stop_token>::value_type> {
    using T = typename std::invoke_result_t<MakeOperation&, std::stop_token>::value_type;
    co_await asio::this_coro::throw_if_cancelled(false);
    auto race = std::make_shared<detail::TimeLimitRace>();
    const auto limit = std::chrono::duration_cast<concurrency::Clock::Duration>(std::chrono::duration<double>(seconds));
    const auto deadline = clock.now() + limit;
    const auto timer = clock.schedule(deadline, [race] {
        int expected = detail::TimeLimitRace::open;
        if (race->first.compare_exchange_strong(expected, detail::TimeLimitRace::timerFirst)) race->stop.request_stop();
    });
    // The caller's cancellation reaches the operation (a gate turns a waiting
    // job away when its turn comes); the gate itself never cuts a running job off.
    auto operation = concurrency::detail::carry(makeOperation(race->stop.get_token()));
    auto executor = co_await asio::this_coro::executor;
    auto result = co_await concurrency::runOn(executor, std::move(operation));
    int expected = detail::TimeLimitRace::open;
    race->first.compare_exchange_strong(expected, detail::TimeLimitRace::operationFirst);
    clock.cancel(timer);
    if (race->first.load() == detail::TimeLimitRace::timerFirst) throw LocalRuntimeError::timedOut(seconds);
    const auto state = co_await asio::this_coro::cancellation_state;
    const bool callerCancelled = state.cancelled() != asio::cancellation_type::none;
    if (callerCancelled) throw std::system_error(asio::error::make_error_code(asio::error::operation_aborted));
    if (result.error) {
        if (!detail::isCancellation(result.error)) std::rethrow_exception(result.error);
        // The operation gave up on its own: the limit still decides.
        co_await asio::this_coro::throw_if_cancelled(true);
        co_await concurrency::sleepUntil(clock, deadline);
        throw LocalRuntimeError::timedOut(seconds);
    }
    if constexpr (!std::is_void_v<T>) co_return std::move(*result.value);
}

}  // namespace sorvane::workspace
