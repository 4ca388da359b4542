#pragma once

#include <asio/thread_pool.hpp>

namespace sorvane::concurrency {

/// The one worker pool of the process, shared by every actor and by work
/// computed off the main thread. Created on first use with one thread per
/// hardware thread (at least two, so one blocking job cannot stall all actors).
/// Thread-safe.
asio::thread_pool& sharedThreadPool();

/// Its executor, the usual base for strands and for runOn().
asio::thread_pool::executor_type workerExecutor();

/// Stops the pool and joins its threads; called once at exit, after the tasks
/// have been cancelled. Work still queued is abandoned. The pool object is
/// never destroyed, so late posts from other threads stay harmless.
void shutdownSharedThreadPool();

}  // namespace sorvane::concurrency
