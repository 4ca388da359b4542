#pragma once

#include "platform/concurrency/detail/PendingCompletion.h"
#include "workspace/sync/SyncEvents.h"

#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/use_awaitable.hpp>

#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

namespace sorvane::workspace::detail {

/// The one outcome of a sync run, awaited by its starter and every joiner.
/// A waiter's own cancellation does not end its wait: like the run itself,
/// the wait goes on until the outcome is there.
class RunCompletion {
public:
    /// Any thread; the first outcome wins.
    void finish(SyncOutcome outcome) {
        std::vector<Waiter> toResume;
        {
            std::lock_guard lock(mutex_);
            if (outcome_) return;
            outcome_ = std::move(outcome);
            toResume.swap(waiting_);
        }
        for (auto& waiter : toResume) waiter->tryComplete({});
    }

    /// Records the outcome the run's body produced, before the task ends.
    void record(SyncOutcome outcome) {
        std::lock_guard lock(mutex_);
        recorded_ = std::move(outcome);
    }
    std::optional<SyncOutcome> recorded() const {
        std::lock_guard lock(mutex_);
        return recorded_;
    }

    static asio::awaitable<SyncOutcome> wait(std::shared_ptr<RunCompletion> self) {
        auto initiate = [self](auto handler) {
            using Handler = std::decay_t<decltype(handler)>;
            Waiter waiter = std::make_shared<concurrency::detail::PendingCompletionFor<Handler>>(std::move(handler));
            std::unique_lock lock(self->mutex_);
            if (!self->outcome_) {
                self->waiting_.push_back(std::move(waiter));
                return;
            }
            lock.unlock();
            waiter->tryComplete({});
        };
        co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(std::error_code)>(std::move(initiate),
                                                                                             asio::use_awaitable);
        std::lock_guard lock(self->mutex_);
        co_return *self->outcome_;
    }

private:
    using Waiter = std::shared_ptr<concurrency::detail::PendingCompletion<>>;
    mutable std::mutex mutex_;
    std::optional<SyncOutcome> outcome_;
    std::optional<SyncOutcome> recorded_;
    std::vector<Waiter> waiting_;
};

}  // namespace sorvane::workspace::detail
