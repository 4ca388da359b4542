#pragma once

#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/cancellation_type.hpp>
#include <asio/error.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#include <tuple>
#include <utility>

namespace sorvane::concurrency::detail {

/// The waiting side of an asynchronous operation that another thread (a clock,
/// a producer) completes. Exactly one of tryComplete() and a cancellation wins;
/// the handler then runs on its own executor, never inline in the completer.
/// The first argument is always the error code; cancellation completes with
/// asio::error::operation_aborted and default values for the rest.
template <class... Rest>
class PendingCompletion {
public:
    virtual ~PendingCompletion() = default;

    /// Any thread. False when the operation has already completed (for
    /// instance because it was cancelled); the arguments are then left alone.
    template <class... A>
    bool tryComplete(std::error_code error, A&&... rest) {
        if (done_.exchange(true, std::memory_order_acq_rel)) return false;
        deliver(error, Rest(std::forward<A>(rest))...);
        return true;
    }

    bool completed() const { return done_.load(std::memory_order_acquire); }

protected:
    virtual void deliver(std::error_code error, Rest... rest) = 0;

private:
    std::atomic<bool> done_{false};
};

template <class Handler, class... Rest>
class PendingCompletionFor final : public PendingCompletion<Rest...> {
public:
    using WorkExecutor = std::decay_t<decltype(asio::prefer(
        std::declval<asio::associated_executor_t<Handler>>(), asio::execution::outstanding_work.tracked))>;

    explicit PendingCompletionFor(Handler handler)
        : handler_(std::move(handler)),
          work_(asio::prefer(asio::get_associated_executor(handler_), asio::execution::outstanding_work.tracked)),
          slot_(asio::get_associated_cancellation_slot(handler_)) {}

    asio::cancellation_slot slot() const { return slot_; }

protected:
    void deliver(std::error_code error, Rest... rest) override {
        // The slot belongs to the waiter's executor: it is cleared there, just
        // before the handler resumes the waiter.
        asio::post(*work_, [handler = std::move(handler_), slot = slot_,
                            args = std::make_tuple(error, std::move(rest)...)]() mutable {
            if (slot.is_connected()) slot.clear();
            std::apply(std::move(handler), std::move(args));
        });
        // The posted handler counts as work of its own; a completion that is
        // still held somewhere after delivery must not keep the executor busy.
        work_.reset();
    }

private:
    Handler handler_;
    std::optional<WorkExecutor> work_;
    asio::cancellation_slot slot_;
};

/// Wraps a completion handler of signature void(std::error_code, Rest...).
/// When the handler has a cancellation slot, a cancellation (emitted on the
/// waiter's executor) completes the operation with operation_aborted and then
/// calls `onCancelled` (for instance to forget a timer), on that executor.
template <class... Rest, class Handler>
std::shared_ptr<PendingCompletion<Rest...>> makePendingCompletion(Handler handler,
                                                                 std::function<void()> onCancelled = {}) {
    auto pending = std::make_shared<PendingCompletionFor<std::decay_t<Handler>, Rest...>>(std::move(handler));
    auto slot = pending->slot();
    if (slot.is_connected()) {
        // Weak: the slot lives in the waiter's frame, which the completion owns.
        std::weak_ptr<PendingCompletion<Rest...>> weak = pending;
        slot.assign([weak, onCancelled = std::move(onCancelled)](asio::cancellation_type type) {
            if (type == asio::cancellation_type::none) return;
            if (auto strong = weak.lock()) {
                if (strong->tryComplete(asio::error::operation_aborted, Rest{}...) && onCancelled) onCancelled();
            }
        });
    }
    return pending;
}

}  // namespace sorvane::concurrency::detail
