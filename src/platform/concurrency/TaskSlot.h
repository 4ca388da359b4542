#pragma once

#include "platform/concurrency/Generation.h"
#include "platform/concurrency/TaskHandle.h"

#include <asio/any_io_executor.hpp>

#include <memory>

namespace sorvane::concurrency {

/// Holds the one background task of a kind (the current search, the current
/// summary run): starting a task cancels the previous one, and only the
/// newest task's outcome is delivered; an older task's result, whatever it
/// is, is dropped. Used on its owner's executor only (usually main), where
/// its tasks run and their outcomes are delivered.
///
///     searchTask_.start(searchFor(query), [this](TaskOutcome<SearchResponse> outcome) {
///         if (outcome.hasValue()) publish(outcome.value());
///     });
class TaskSlot {
public:
    template <class Executor>
    explicit TaskSlot(const Executor& owner) : owner_(detail::serialised(owner)) {}
    /// Cancels the running task; its outcome is dropped.
    ~TaskSlot() { cancel(); }

    TaskSlot(const TaskSlot&) = delete;
    TaskSlot& operator=(const TaskSlot&) = delete;

    /// Cancels the current task, if any, and starts `body` (as spawnTask takes
    /// it) on the owner's executor; `onDone(TaskOutcome<T>)` runs there if the
    /// task is still the current one when it ends.
    template <class Body, class OnDone>
    void start(Body body, OnDone onDone) {
        cancel();
        auto token = shared_->generation.advance();
        shared_->running = true;
        current_ = detail::spawnSerial(owner_, std::move(body),
                             [shared = shared_, token, onDone = std::move(onDone)](auto outcome) mutable {
                                 if (!shared->generation.isCurrent(token)) return;
                                 shared->running = false;
                                 onDone(std::move(outcome));
                             });
    }

    /// Cancels the current task; its outcome is dropped.
    void cancel() {
        shared_->generation.advance();
        shared_->running = false;
        current_.cancel();
        current_ = TaskHandle();
    }

    /// A task was started and has neither ended nor been cancelled.
    bool isRunning() const { return shared_->running; }

private:
    struct Shared {
        Generation generation;
        bool running = false;
    };

    asio::any_io_executor owner_;  // serial
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    TaskHandle current_;
};

}  // namespace sorvane::concurrency
