#pragma once

#include "platform/concurrency/detail/Serialised.h"

#include <asio/any_io_executor.hpp>
#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/bind_executor.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <concepts>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace sorvane::concurrency {

// A coroutine's executor is fixed when it is spawned: every co_await resumes
// it there. Hopping is therefore done by running a piece of work on another
// executor and awaiting it, which brings the caller back to its own executor:
//
//     // On the main executor; scanFolder is a coroutine (asio::awaitable<Snapshot>).
//     auto scan = scanFolder(root);
//     Snapshot snapshot = co_await runOn(workerExecutor(), std::move(scan));  // runs on a worker
//     model.apply(snapshot);                                                  // main again
//
// (A bare `co_await asio::post(other, asio::use_awaitable)` does not hop: the
// coroutine resumes on its own executor.)

namespace detail {

// What comes back from the target: the value (co_spawn needs a
// default-constructible result, which an optional gives any T) or the
// exception. The exception travels inside the result, moved rather than
// shared, so the target keeps no reference to it (libstdc++'s exception_ptr
// reference count is invisible to the thread sanitizer).
template <class T>
struct Carried {
    std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> value;
    std::exception_ptr error;
};

template <class T>
asio::awaitable<Carried<T>> carry(asio::awaitable<T> operation) {
    Carried<T> carried;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(operation);
            carried.value.emplace();
        } else {
            T value = co_await std::move(operation);
            carried.value.emplace(std::move(value));
        }
    } catch (...) {
        carried.error = std::current_exception();
    }
    co_return carried;
}

template <class F>
auto invokeAsAwaitable(F function) -> asio::awaitable<std::invoke_result_t<F&>> {
    if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
        function();
        co_return;
    } else {
        co_return function();
    }
}

// Asio cancellation slots are not thread-safe, so a cancellation of the
// caller (emitted on the caller's executor) is re-emitted on the target
// executor rather than passed straight through, as plain co_spawn would.
template <class Target>
struct InitiateRunOn {
    Target target;

    template <class Handler, class Result>
    void operator()(Handler handler, asio::awaitable<Result> operation) const {
        auto signal = std::make_shared<asio::cancellation_signal>();
        auto callerSlot = asio::get_associated_cancellation_slot(handler);
        if (callerSlot.is_connected()) {
            callerSlot.assign([signal, target = target](asio::cancellation_type type) {
                asio::post(target, [signal, type] { signal->emit(type); });
            });
        }
        auto callerExecutor = asio::get_associated_executor(handler);
        asio::co_spawn(
            target, std::move(operation),
            asio::bind_cancellation_slot(
                signal->slot(),
                asio::bind_executor(callerExecutor, [handler = std::move(handler), callerSlot, signal,
                                                     target = target](std::exception_ptr error,
                                                                      Result result) mutable {
                    if (callerSlot.is_connected()) callerSlot.clear();
                    // The spawned side may still be unwinding on the target:
                    // release the signal there, after it.
                    asio::post(target, [signal = std::move(signal)] {});
                    std::move(handler)(error, std::move(result));
                })));
    }
};

}  // namespace detail

/// Runs `operation` on `target` (an actor's strand, a worker, the main
/// executor) and resumes the caller on the caller's own executor with its
/// result or exception. Cancelling the caller cancels the operation.
template <class Target, class T>
asio::awaitable<T> runOn(Target target, asio::awaitable<T> operation) {
    using Carried = detail::Carried<T>;
    // Named locals: g++ 12 copies brace-initialised temporaries inside a
    // co_await expression bitwise (see Actor.h).
    detail::InitiateRunOn<asio::any_io_executor> initiate{detail::serialised(target)};
    auto wrapped = detail::carry(std::move(operation));
    auto started = asio::async_initiate<const asio::use_awaitable_t<>&, void(std::exception_ptr, Carried)>(
        std::move(initiate), asio::use_awaitable, std::move(wrapped));
    Carried result = co_await std::move(started);
    if (result.error) std::rethrow_exception(std::exchange(result.error, nullptr));
    if constexpr (!std::is_void_v<T>) co_return std::move(*result.value);
}

/// Calls a plain function on `target` and resumes the caller on its own
/// executor with the function's result: computing on a worker and bringing the
/// result back is
///
///     auto count = [text] { return countWords(text); };   // named: see Actor.h
///     int words = co_await runOn(workerExecutor(), std::move(count));
template <class Target, class F>
    requires std::invocable<F&>
auto runOn(Target target, F function) -> asio::awaitable<std::invoke_result_t<F&>> {
    return runOn(std::move(target), detail::invokeAsAwaitable(std::move(function)));
}

}  // namespace sorvane::concurrency
