#pragma once

#include "platform/concurrency/Clock.h"
#include "platform/concurrency/detail/MainLoopEntry.h"
#include "platform/concurrency/detail/Serialised.h"

#include <asio/execution.hpp>
#include <asio/execution_context.hpp>

#include <memory>
#include <type_traits>
#include <utility>

namespace sorvane::concurrency {

class MainExecutor;

/// A move-only unit of work for a main loop.
class MainJob {
public:
    MainJob() = default;
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, MainJob>>>
    explicit MainJob(F&& function) : impl_(std::make_unique<Impl<std::decay_t<F>>>(std::forward<F>(function))) {}

    explicit operator bool() const { return impl_ != nullptr; }
    void operator()() { impl_->run(); }

private:
    struct Base {
        virtual ~Base() = default;
        virtual void run() = 0;
    };
    template <class F>
    struct Impl final : Base {
        explicit Impl(F&& f) : function(std::move(f)) {}
        explicit Impl(const F& f) : function(f) {}
        void run() override { function(); }
        F function;
    };
    std::unique_ptr<Base> impl_;
};

/// The main thread's loop, seen by code that must run there: windows, view
/// models and other main-confined state. In the program it is a GLibMainLoop;
/// in tests a ManualMainLoop that the test pumps by hand.
///
/// Lifetime: the loop is created before any task and destroyed after the
/// worker pool has been shut down. A thread of its own that is still running
/// then (a transfer) may post through an executor it kept: such work never
/// runs. Posting through a reference to a destroyed loop is a bug.
class MainLoop : public asio::execution_context {
public:
    MainLoop() : entry_(std::make_shared<detail::MainLoopEntry>(*this)) {}
    virtual ~MainLoop() { closeToExecutors(); }

    /// Value handle usable wherever Asio wants an executor
    /// (co_spawn, asio::post, runOn, spawnTask).
    MainExecutor executor();

    /// The clock whose timers fire on this loop's thread. Use it (through
    /// sleepFor) rather than an Asio timer on this executor, which would start
    /// a hidden reactor thread inside the loop's context.
    virtual Clock& clock() = 0;

    /// Any thread. Queues `job` to run on the loop's thread, after the jobs
    /// already queued; never runs it inline.
    virtual void post(MainJob job) = 0;

protected:
    /// A loop's destructor calls this first: its executors stop reaching it,
    /// and posts already under way have been handed over when it returns.
    void closeToExecutors() { entry_->close(); }

private:
    friend class MainExecutor;
    std::shared_ptr<detail::MainLoopEntry> entry_;
};

/// Asio executor for a MainLoop: never blocking, one thread, FIFO.
class MainExecutor {
public:
    explicit MainExecutor(MainLoop& loop) noexcept : loop_(&loop), entry_(loop.entry_) {}

    MainLoop& query(asio::execution::context_t) const noexcept { return *loop_; }
    static constexpr asio::execution::blocking_t::never_t query(asio::execution::blocking_t) noexcept {
        return asio::execution::blocking.never;
    }
    MainExecutor require(asio::execution::blocking_t::never_t) const noexcept { return *this; }

    template <class F>
    void execute(F&& function) const {
        entry_->post(MainJob(std::forward<F>(function)));
    }

    MainLoop& loop() const noexcept { return *loop_; }

    bool operator==(const MainExecutor& other) const noexcept { return loop_ == other.loop_; }

private:
    MainLoop* loop_;
    std::shared_ptr<detail::MainLoopEntry> entry_;
};

inline MainExecutor MainLoop::executor() { return MainExecutor(*this); }

namespace detail {
template <>
struct IsSerialExecutor<MainExecutor> : std::true_type {};
}  // namespace detail

}  // namespace sorvane::concurrency
