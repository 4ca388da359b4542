#pragma once

#include "platform/concurrency/MainLoop.h"

#include <glib.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

namespace sorvane::concurrency {

/// The main loop of the program: jobs and timers are GLib sources on a
/// GMainContext, so they run between the toolkit's own events on the thread
/// that runs that context (GTK's main thread for the default context).
/// It does not run the context; the application does.
class GLibMainLoop final : public MainLoop {
public:
    /// `context` is referenced for the loop's lifetime; null means the global
    /// default context.
    explicit GLibMainLoop(GMainContext* context = nullptr);
    /// Drops jobs not yet run and timers not yet fired.
    ~GLibMainLoop() override;

    GLibMainLoop(const GLibMainLoop&) = delete;
    GLibMainLoop& operator=(const GLibMainLoop&) = delete;

    GMainContext* context() const { return context_; }

    /// Real monotonic time; timers are g_timeout sources on the context.
    Clock& clock() override;
    void post(MainJob job) override;

private:
    class TimeoutClock;
    struct JobSource;

    void runQueuedJobs();
    bool hasQueuedJobs();

    GMainContext* context_;
    GSource* source_ = nullptr;
    std::mutex mutex_;
    std::deque<MainJob> jobs_;
    bool closed_ = false;
    std::atomic<int> posting_{0};  // posts between queueing and waking the context
    std::unique_ptr<TimeoutClock> clock_;
};

}  // namespace sorvane::concurrency
