#pragma once

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace sorvane::workspace::test {

template <class T>
asio::awaitable<void> storeResult(asio::awaitable<T> operation, std::shared_ptr<std::optional<T>> out)
{
    out->emplace(co_await std::move(operation));
}

inline asio::awaitable<void> markDone(asio::awaitable<void> operation, std::shared_ptr<bool> done)
{
    co_await std::move(operation);
    *done = true;
}

/// Runs an operation on `context` until nothing more can run, and returns
/// its result. Everything under test runs on the context, so no clock or
/// other thread is involved.
template <class T>
T runNow(asio::io_context& context, asio::awaitable<T> operation)
{
    auto result = std::make_shared<std::optional<T>>();
    asio::co_spawn(context, storeResult(std::move(operation), result), [](std::exception_ptr error) {
        if (error) std::rethrow_exception(error);
    });
    context.restart();
    context.run();
    EXPECT_TRUE(result->has_value());
    return std::move(**result);
}

inline void runNow(asio::io_context& context, asio::awaitable<void> operation)
{
    auto done = std::make_shared<bool>(false);
    asio::co_spawn(context, markDone(std::move(operation), done), [](std::exception_ptr error) {
        if (error) std::rethrow_exception(error);
    });
    context.restart();
    context.run();
    EXPECT_TRUE(*done);
}

}  // namespace sorvane::workspace::test
