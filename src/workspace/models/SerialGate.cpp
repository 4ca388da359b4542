/*
 * Hands the gate from one caller to the next in order of arrival and keeps the counters about it,
 * all under one mutex. acquire() either takes a free gate or parks the caller in the queue;
 * release() wakes the oldest one. Each acquire() must be matched by one release().
 */
#include "workspace/models/SerialGate.h"

#include <algorithm>

namespace sorvane::workspace {

asio::awaitable<void> SerialGate::acquire() {
    auto park = [this](detail::Resumption resumption) {
        std::unique_lock lock(mutex_);
        if (busy_) {
            waiters_.push_back(std::move(resumption));
            return;
        }
        busy_ = true;
        // Unlocked before resuming, so the continued caller can use the gate without meeting a
        // mutex held here.
        lock.unlock();
        detail::resume(resumption);
    };
    co_await detail::waitForResumption(std::move(park));
}

void SerialGate::release() {
    detail::Resumption next;
    {
        std::lock_guard lock(mutex_);
        if (waiters_.empty()) {
            busy_ = false;
            return;
        }
        // The gate stays busy and passes straight to the oldest waiter.
        next = std::move(waiters_.front());
        waiters_.pop_front();
    }
    detail::resume(next);
}

// run() calls this after acquire() and ended() before release(), so the counts describe jobs that
// hold the gate.
void SerialGate::started() {
    std::lock_guard lock(mutex_);
    ++activeCount_;
    ++startedOperationCount_;
    maxObservedConcurrency_ = std::max(maxObservedConcurrency_, activeCount_);
}

void SerialGate::ended() {
    std::lock_guard lock(mutex_);
    --activeCount_;
}

asio::awaitable<void> SerialGate::shutDown() {
    // A cancelled caller still waits for the gate to drain instead of leaving early.
    co_await asio::this_coro::throw_if_cancelled(false);
    {
        std::lock_guard lock(mutex_);
        isShuttingDown_ = true;
    }
    // The flag is set first, so waiters already queued see it on their turn and pass the gate on.
    // This call queues behind them and gets the gate last.
    co_await acquire();
    release();
}

int SerialGate::maxObservedConcurrency() const {
    std::lock_guard lock(mutex_);
    return maxObservedConcurrency_;
}

int SerialGate::activeCount() const {
    std::lock_guard lock(mutex_);
    return activeCount_;
}

int SerialGate::startedOperationCount() const {
    std::lock_guard lock(mutex_);
    return startedOperationCount_;
}

bool SerialGate::isShuttingDown() const {
    std::lock_guard lock(mutex_);
    return isShuttingDown_;
}

bool SerialGate::isBusy() const {
    std::lock_guard lock(mutex_);
    return busy_;
}

std::size_t SerialGate::waitingCount() const {
    std::lock_guard lock(mutex_);
    return waiters_.size();
}

}  // namespace sorvane::workspace
