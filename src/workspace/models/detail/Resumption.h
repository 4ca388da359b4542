#pragma once

#include "platform/concurrency/RunOn.h"
#include "platform/concurrency/detail/PendingCompletion.h"

#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <memory>
#include <system_error>

namespace sorvane::workspace::detail {

/// A suspended caller that someone else resumes, from any thread. The wait
/// ignores cancellation of the caller: gate waiters keep their place, and a
/// model job is never cut off half-way.
using Resumption = std::shared_ptr<concurrency::detail::PendingCompletion<>>;

/// Suspends until the Resumption handed to `park` is completed. `park` runs
/// inside the initiation and may complete it at once.
template <class Park>
asio::awaitable<void> waitForResumption(Park park) {
    auto initiate = [park = std::move(park)](auto handler) mutable {
        using Handler = std::decay_t<decltype(handler)>;
        Resumption resumption = std::make_shared<concurrency::detail::PendingCompletionFor<Handler>>(std::move(handler));
        park(std::move(resumption));
    };
    co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(std::error_code)>(
        std::move(initiate), asio::use_awaitable);
}

inline void resume(const Resumption& resumption) { resumption->tryComplete({}); }

/// Runs `operation` as a coroutine of its own on the caller's executor and
/// waits for it to end, without passing the caller's cancellation on.
template <class T>
asio::awaitable<concurrency::detail::Carried<T>> runUninterrupted(asio::awaitable<T> operation) {
    auto executor = co_await asio::this_coro::executor;
    auto carried = std::make_shared<concurrency::detail::Carried<T>>();
    auto body = concurrency::detail::carry(std::move(operation));
    auto park = [executor, carried, body = std::make_shared<decltype(body)>(std::move(body))](Resumption resumption) mutable {
        asio::co_spawn(executor, std::move(*body),
                       [carried, resumption](std::exception_ptr error, concurrency::detail::Carried<T> result) {
                           *carried = std::move(result);
                           if (error && !carried->error) carried->error = error;
                           resume(resumption);
                       });
    };
    co_await waitForResumption(std::move(park));
    co_return std::move(*carried);
}

}  // namespace sorvane::workspace::detail
