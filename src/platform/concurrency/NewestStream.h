#pragma once

#include "platform/concurrency/detail/PendingCompletion.h"

#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/use_awaitable.hpp>

#include <cassert>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace sorvane::concurrency {

/// A stream of events that keeps only the newest `capacity` of them: when a
/// slow consumer falls behind, the oldest events are dropped (progress
/// reports, where only the latest matters). Any number of producers on any
/// threads; one consumer at a time, which awaits next().
///
///     // consumer, e.g. on the main executor
///     while (auto event = co_await progress->next()) show(*event);
///     // producer, e.g. on an actor
///     progress->push(IndexProgress{done, total});
///     progress->finish();
///
/// Share it through a std::shared_ptr when producer and consumer have
/// different lifetimes; it must outlive a pending next(). A pending next()
/// holds the consumer's coroutine until an event or finish() arrives, so the
/// producing side finishes the stream when it is done.
template <class T>
class NewestStream {
public:
    explicit NewestStream(std::size_t capacity) : capacity_(capacity) { assert(capacity > 0); }
    ~NewestStream() { finish(); }

    NewestStream(const NewestStream&) = delete;
    NewestStream& operator=(const NewestStream&) = delete;

    /// Any thread. Queues an event, dropping the oldest queued one when full.
    /// False, and nothing queued, once the stream is finished.
    bool push(T event) {
        std::shared_ptr<Waiter> waiter;
        {
            std::lock_guard lock(mutex_);
            if (finished_) return false;
            waiter = std::exchange(waiter_, nullptr);
            // A waiter whose cancellation is under way declines the event; it is queued instead.
            if (!waiter || !waiter->tryComplete({}, std::move(event))) {
                if (buffer_.size() == capacity_) {
                    buffer_.pop_front();
                    ++dropped_;
                }
                buffer_.push_back(std::move(event));
            }
        }
        return true;
    }

    /// Any thread. Ends the stream: the consumer receives the events still
    /// queued, then nothing (end of stream). Further pushes are refused.
    void finish() {
        std::shared_ptr<Waiter> waiter;
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
            waiter = std::exchange(waiter_, nullptr);
        }
        if (waiter) waiter->tryComplete({}, std::nullopt);
    }

    /// The consumer's wait: the oldest queued event, or nothing once the stream
    /// is finished and drained. A cancelled wait throws operation_aborted and
    /// takes no event. Resumes on the consumer's executor.
    asio::awaitable<std::optional<T>> next() {
        return asio::async_initiate<const asio::use_awaitable_t<>&, void(std::error_code, std::optional<T>)>(
            [this](auto handler) { startWait(std::move(handler)); }, asio::use_awaitable);
    }

    /// The consumer's take without waiting: the oldest queued event, or
    /// nothing when none is queued.
    std::optional<T> tryNext() {
        std::lock_guard lock(mutex_);
        if (buffer_.empty()) return std::nullopt;
        std::optional<T> event(std::move(buffer_.front()));
        buffer_.pop_front();
        return event;
    }

    /// Events dropped so far because the consumer fell behind.
    std::size_t droppedCount() const {
        std::lock_guard lock(mutex_);
        return dropped_;
    }

private:
    using Waiter = detail::PendingCompletion<std::optional<T>>;

    template <class Handler>
    void startWait(Handler handler) {
        // A cancelled wait lets go of its waiter at once (runs on the consumer's
        // executor, right after the cancellation won), so nothing of it is left
        // for a push to meet.
        auto waiter = detail::makePendingCompletion<std::optional<T>>(std::move(handler), [this] {
            std::lock_guard lock(mutex_);
            if (waiter_ && waiter_->completed()) waiter_.reset();
        });
        std::lock_guard lock(mutex_);
        // On a multi-threaded executor the cancelled consumer may come back
        // before its waiter is dropped; a live waiter means two consumers.
        assert((!waiter_ || waiter_->completed()) && "NewestStream has one consumer at a time");
        if (!buffer_.empty()) {
            waiter->tryComplete({}, std::move(buffer_.front()));
            buffer_.pop_front();
        } else if (finished_) {
            waiter->tryComplete({}, std::nullopt);
        } else {
            waiter_ = std::move(waiter);
        }
    }

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::deque<T> buffer_;
    std::shared_ptr<Waiter> waiter_;
    std::size_t dropped_ = 0;
    bool finished_ = false;
};

/// Pushes `value` to every stream of `listeners` (a map from a key to a weak
/// stream) that its reader still holds; a stream let go is removed.
template <class Listeners, class T>
void pushToListeners(Listeners& listeners, const T& value) {
    for (auto it = listeners.begin(); it != listeners.end();) {
        if (auto stream = it->second.lock()) {
            stream->push(value);
            ++it;
        } else {
            it = listeners.erase(it);
        }
    }
}

}  // namespace sorvane::concurrency
