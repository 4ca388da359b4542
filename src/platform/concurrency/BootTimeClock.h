#pragma once

#include "platform/concurrency/Clock.h"

#include <glib.h>

#include "platform/concurrency/detail/SourceTimers.h"

namespace sorvane::concurrency {

/// A clock that keeps counting while the machine sleeps: now() reads
/// CLOCK_BOOTTIME, and each timer is a timerfd on that clock, watched as a
/// source of a GLib main context. A wait that spans a suspend therefore ends
/// at its deadline in elapsed real time, not that much later in waking time.
/// Timers fire on the thread that runs the context.
///
/// Its time points count from boot; compare them only with this clock's own.
class BootTimeClock final : public Clock {
public:
    /// `context` is referenced for the clock's lifetime; null means the
    /// global default context.
    explicit BootTimeClock(GMainContext* context = nullptr);
    /// Forgets every timer that has not fired.
    ~BootTimeClock() override;

    BootTimeClock(const BootTimeClock&) = delete;
    BootTimeClock& operator=(const BootTimeClock&) = delete;

    /// Any thread.
    TimePoint now() const override;
    /// Any thread. A timer whose deadline has passed fires on the next
    /// iteration of the context. When no timer descriptor can be made (the
    /// process is out of descriptors) it falls back to a GLib timeout, which
    /// does not count suspended time.
    TimerId schedule(TimePoint deadline, std::function<void()> fire) override;
    /// Any thread.
    void cancel(TimerId id) override;

private:
    struct Tag;

    static gboolean onReady(gint fd, GIOCondition condition, gpointer data);
    static gboolean onTimeout(gpointer data);
    TimerId attach(GSource* source, Tag* tag, std::function<void()> fire);

    GMainContext* context_;
    detail::SourceTimers timers_;
};

}  // namespace sorvane::concurrency
