#pragma once

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <functional>
#include <memory>
#include <vector>

namespace sorvane::workspace::detail {

/// The end of one task, for other tasks to wait on: a close of an index that
/// the next open of the same library waits for. Confined to one thread.
class TaskCompletion {
public:
    bool ended() const { return ended_; }

    /// Marks the end and resumes every waiter on its own executor.
    void finish()
    {
        ended_ = true;
        auto parked = std::move(parked_);
        parked_.clear();
        for (auto& resume : parked) resume();
    }

    /// Returns once finish() has run; at once when it already has.
    asio::awaitable<void> wait()
    {
        if (ended_) co_return;
        auto initiate = [this](auto handler) {
            auto executor = asio::get_associated_executor(handler);
            auto shared = std::make_shared<decltype(handler)>(std::move(handler));
            parked_.push_back([executor, shared]() mutable { asio::post(executor, std::move(*shared)); });
        };
        co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(std::move(initiate), asio::use_awaitable);
    }

private:
    bool ended_ = false;
    std::vector<std::function<void()>> parked_;
};

}  // namespace sorvane::workspace::detail
