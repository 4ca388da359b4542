#pragma once

#include "platform/concurrency/ManualMainLoop.h"
#include "platform/concurrency/RunOn.h"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/error.hpp>

#include <exception>
#include <memory>
#include <optional>
#include <system_error>

namespace sorvane::test {

/// The end of a coroutine started with startOn().
template <class T>
struct Ended {
    bool done = false;
    concurrency::detail::Carried<T> result;
    asio::cancellation_signal cancel;

    bool failed() const { return done && result.error != nullptr; }
    bool cancelled() const {
        if (!result.error) return false;
        try {
            std::rethrow_exception(result.error);
        } catch (const std::system_error& error) {
            return error.code() == asio::error::operation_aborted;
        } catch (...) {
            return false;
        }
    }
    /// The error as `E`, or nothing when it is something else.
    template <class E>
    std::optional<E> errorAs() const {
        if (!result.error) return std::nullopt;
        try {
            std::rethrow_exception(result.error);
        } catch (const E& error) {
            return error;
        } catch (...) {
            return std::nullopt;
        }
    }
};

/// Starts `task` on the main loop; emit on `cancel` to cancel it.
template <class T>
std::shared_ptr<Ended<T>> startOn(concurrency::ManualMainLoop& main, asio::awaitable<T> task) {
    auto ended = std::make_shared<Ended<T>>();
    asio::co_spawn(main.executor(), concurrency::detail::carry(std::move(task)),
                   asio::bind_cancellation_slot(ended->cancel.slot(),
                                                [ended](std::exception_ptr error, concurrency::detail::Carried<T> result) {
                                                    ended->result = std::move(result);
                                                    if (error) ended->result.error = error;
                                                    ended->done = true;
                                                }));
    return ended;
}

/// Runs the main loop until `task` has ended; false after a generous
/// real-time limit (work on transfer threads).
template <class T>
bool runToEnd(concurrency::ManualMainLoop& main, const std::shared_ptr<Ended<T>>& ended) {
    return main.runUntil([&] { return ended->done; }, std::chrono::seconds(60));
}

}  // namespace sorvane::test
