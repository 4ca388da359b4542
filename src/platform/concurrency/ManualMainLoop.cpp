/*
 * Queues jobs on an io_context that runs only while a test pumps it. advance() alternates between
 * the manual clock and the queue, so jobs released by one timer finish before the next fires.
 * runUntil() instead waits in real time for other threads.
 */
#include "platform/concurrency/ManualMainLoop.h"

#include <asio/post.hpp>

#include <thread>

namespace sorvane::concurrency {

// The work guard keeps the context from stopping when its queue empties; a stopped context would
// run no later jobs until restarted.
ManualMainLoop::ManualMainLoop() : context_(1), work_(context_.get_executor()) {}

ManualMainLoop::~ManualMainLoop() {
    closeToExecutors();
    while (posting_.load() > 0) std::this_thread::yield();
}

void ManualMainLoop::post(MainJob job) {
    posting_.fetch_add(1);
    asio::post(context_, std::move(job));
    posting_.fetch_sub(1);
}

std::size_t ManualMainLoop::runUntilIdle() {
    std::size_t total = 0;
    while (std::size_t ran = context_.poll()) total += ran;
    return total;
}

bool ManualMainLoop::runOne() { return context_.poll_one() > 0; }

void ManualMainLoop::advance(Clock::Duration duration) {
    runUntilIdle();
    clock_.advance(duration, [this] { runUntilIdle(); });
    runUntilIdle();
}

bool ManualMainLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds realLimit) {
    auto limit = std::chrono::steady_clock::now() + realLimit;
    for (;;) {
        runUntilIdle();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= limit) return false;
        // Waits in short slices so that done() is checked again even when no job arrives.
        context_.run_one_for(std::chrono::milliseconds(5));
    }
}

}  // namespace sorvane::concurrency
