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

/// A small pool of its own for short work someone is looking at the screen
/// for (reading, rewriting and rendering the note being opened, decoding the
/// picture being opened). The shared pool may be taken up
/// for seconds by a library's indexing, discovery, text recognition and
/// embedding; work posted here never queues behind those jobs. Long or bulk
/// work does not belong here. Thread-safe.
asio::thread_pool::executor_type interactiveExecutor();

/// Its threads: two, so a note or picture superseded while it is read,
/// rendered or decoded does not hold up the next one.
inline constexpr unsigned kInteractiveThreads = 2;

/// Stops both pools and joins their threads; called once at exit, after the
/// tasks have been cancelled. Work still queued is abandoned. The pool objects
/// are never destroyed, so late posts from other threads stay harmless.
void shutdownSharedThreadPool();

}  // namespace sorvane::concurrency
