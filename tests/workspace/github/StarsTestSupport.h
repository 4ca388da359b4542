#pragma once

#include "platform/concurrency/ManualMainLoop.h"

#include <asio/awaitable.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace sorvane::workspace::test {

/// One suspending operation started on a manual main loop, with its outcome
/// and a cancellation signal.
template <class T>
struct Started {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
    asio::cancellation_signal cancel;
};

template <class T>
std::shared_ptr<Started<T>> start(concurrency::ManualMainLoop& main, asio::awaitable<T> operation) {
    auto started = std::make_shared<Started<T>>();
    asio::co_spawn(main.executor(), std::move(operation),
                   asio::bind_cancellation_slot(started->cancel.slot(), [started](std::exception_ptr error, T value) {
                       started->error = error;
                       if (!error) started->value = std::move(value);
                       started->done = true;
                   }));
    return started;
}

/// Runs the operation to its end (generous limit: this waits on the event).
template <class T>
std::shared_ptr<Started<T>> finish(concurrency::ManualMainLoop& main, asio::awaitable<T> operation) {
    auto started = start(main, std::move(operation));
    main.runUntil([&] { return started->done; }, std::chrono::seconds(60));
    return started;
}

/// The error thrown, as type E, or nothing.
template <class E, class T>
std::optional<E> thrown(const Started<T>& started) {
    if (!started.error) return std::nullopt;
    try {
        std::rethrow_exception(started.error);
    } catch (const E& error) {
        return error;
    } catch (...) {
    }
    return std::nullopt;
}

}  // namespace sorvane::workspace::test
