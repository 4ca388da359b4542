#pragma once

#include "platform/concurrency/RunOn.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/strand.hpp>

namespace sorvane::concurrency {

/// A service whose state is touched only on its own strand over the shared
/// thread pool (or another base executor): one of its jobs runs at a time.
///
/// Interleaving: a job runs alone only between suspension points. A co_await
/// inside a job (a sleep, a call to another actor, a hop to a worker) lets the
/// actor's other jobs run before it resumes, so re-check state after every
/// co_await rather than holding assumptions across it.
///
/// The pattern: each public operation hands a private coroutine to call(),
/// which runs it on the strand and brings the caller back to its own executor.
///
///     class WordCountActor : public Actor {
///     public:
///         asio::awaitable<int> add(std::string text) { return call(addOnActor(std::move(text))); }
///     private:
///         asio::awaitable<int> addOnActor(std::string text) {  // on the strand
///             total_ += countWords(text);
///             co_return total_;
///         }
///         int total_ = 0;
///     };
///
///     // Anywhere, e.g. on the main executor:
///     int total = co_await counter.add(paragraph);   // runs on the actor, resumes here
///
/// Rules for coroutines (g++ 12 and coroutine lifetimes):
/// - Take parameters by value. A reference parameter refers to the caller's
///   object, which may be a temporary that dies at the first suspension.
///   References and pointers are fine only to objects that outlive the
///   coroutine (the actor itself, a clock, a service).
/// - Never make a lambda with captures a coroutine: the captures live in the
///   lambda object, which is usually gone by the time the coroutine resumes.
///   Write a named coroutine (member or free function) and pass what the
///   lambda would capture as by-value parameters; a lambda may return such a
///   coroutine's awaitable without being a coroutine itself.
/// - g++ 12 miscompiles a lambda or a brace-initialised aggregate created as a
///   temporary inside a co_await expression (it is copied bitwise into the
///   frame; a captured std::string then frees a bad pointer). Name it first:
///       auto count = [text] { return countWords(text); };
///       int words = co_await runOn(workerExecutor(), std::move(count));
///   Temporaries made by constructor calls (std::string(x)) are not affected.
/// - An actor must outlive every job handed to call(), since the job holds
///   `this`. Owners cancel their tasks and let them end before destroying it.
class Actor {
public:
    using Executor = asio::strand<asio::any_io_executor>;

    /// On the shared thread pool.
    Actor();
    /// On `base`, for instance a hand-pumped context in a test.
    explicit Actor(asio::any_io_executor base);

    Actor(const Actor&) = delete;
    Actor& operator=(const Actor&) = delete;

    /// The strand; jobs posted or spawned here see the actor's state safely.
    const Executor& executor() const { return strand_; }

    /// Runs `job` on the strand, resuming the caller on its own executor with
    /// the job's result or exception. Cancelling the caller cancels the job.
    template <class T>
    asio::awaitable<T> call(asio::awaitable<T> job) const {
        return runOn(strand_, std::move(job));
    }

private:
    Executor strand_;
};

}  // namespace sorvane::concurrency
