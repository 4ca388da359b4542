#pragma once

#include <asio/awaitable.hpp>
#include <asio/error.hpp>
#include <asio/this_coro.hpp>

#include <system_error>

namespace sorvane::workspace {

/// The cancellation error of the stars import's suspending operations.
[[noreturn]] inline void throwStarsCancelled() {
    throw std::system_error(asio::error::make_error_code(asio::error::operation_aborted));
}

inline bool isStarsCancellation(const std::system_error& error) {
    return error.code() == asio::error::operation_aborted;
}

/// Throws the cancellation error when the calling task has been cancelled.
inline asio::awaitable<void> stopIfStarsCancelled() {
    auto state = co_await asio::this_coro::cancellation_state;
    if (state.cancelled() != asio::cancellation_type::none) throwStarsCancelled();
}

}  // namespace sorvane::workspace
