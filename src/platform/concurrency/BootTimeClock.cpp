/*
 * Runs timers on a GLib main context by CLOCK_BOOTTIME, which keeps counting while the machine is
 * suspended. schedule() arms a timerfd for the absolute deadline and watches its descriptor, or
 * falls back to a GLib timeout if that fails. Both ways go through attach(), and the source's
 * callback later fires the timer by the id in its Tag.
 */
#include "platform/concurrency/BootTimeClock.h"

#include <glib-unix.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace sorvane::concurrency {

namespace {

// Points before the epoch are clamped to zero, since the kernel rejects negative times. A point at
// 1.5 s becomes tv_sec 1 and tv_nsec 500000000.
timespec toTimespec(Clock::TimePoint point)
{
    const auto since = std::max(point.time_since_epoch(), Clock::Duration::zero());
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    timespec value{};
    value.tv_sec = static_cast<time_t>(nanoseconds / 1'000'000'000);
    value.tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000);
    // An all-zero value would disarm the timer instead of firing it at once.
    if (value.tv_sec == 0 && value.tv_nsec == 0) value.tv_nsec = 1;
    return value;
}

}  // namespace

// The callback data of one timer's source; the descriptor closes with it.
struct BootTimeClock::Tag {
    BootTimeClock* clock;
    TimerId id;
    // -1 for the timeout fallback, which has no descriptor to close.
    int fd;

    static void release(gpointer data)
    {
        auto* tag = static_cast<Tag*>(data);
        if (tag->fd >= 0) ::close(tag->fd);
        delete tag;
    }
};

BootTimeClock::BootTimeClock(GMainContext* context)
    : context_(g_main_context_ref(context ? context : g_main_context_default()))
{
}

BootTimeClock::~BootTimeClock()
{
    // The tags point back to this clock, so its sources have to go before it does.
    timers_.destroyAll();
    g_main_context_unref(context_);
}

Clock::TimePoint BootTimeClock::now() const
{
    timespec value{};
    ::clock_gettime(CLOCK_BOOTTIME, &value);
    return TimePoint(std::chrono::duration_cast<Duration>(std::chrono::seconds(value.tv_sec) +
                                                          std::chrono::nanoseconds(value.tv_nsec)));
}

Clock::TimerId BootTimeClock::schedule(TimePoint deadline, std::function<void()> fire)
{
    const int fd = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd >= 0) {
        itimerspec setting{};
        setting.it_value = toTimespec(deadline);
        if (::timerfd_settime(fd, TFD_TIMER_ABSTIME, &setting, nullptr) == 0) {
            GSource* source = g_unix_fd_source_new(fd, G_IO_IN);
            auto* tag = new Tag{this, 0, fd};
            // GLib stores every callback as a GSourceFunc, but a descriptor source calls it with
            // onReady()'s signature; the cast through void (*)() only changes the type.
            g_source_set_callback(source, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(&onReady)), tag,
                                  &Tag::release);
            return attach(source, tag, std::move(fire));
        }
        ::close(fd);
    }
    // Rounded up so that the timeout does not end before the deadline: 1.2 ms left becomes 2 ms. A
    // deadline already past gives 0 and fires on the next turn.
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - now());
    GSource* source = g_timeout_source_new(static_cast<guint>(std::clamp<std::int64_t>(remaining.count(), 0, G_MAXUINT)));
    auto* tag = new Tag{this, 0, -1};
    g_source_set_callback(source, &onTimeout, tag, &Tag::release);
    return attach(source, tag, std::move(fire));
}

Clock::TimerId BootTimeClock::attach(GSource* source, Tag* tag, std::function<void()> fire)
{
    // The id exists only once the source is added, so the tag starts with 0 and gets the real id
    // before the source is attached and can run.
    const TimerId id = tag->id = timers_.add(source, std::move(fire));
    g_source_attach(source, context_);
    // The context holds its own reference after the attach, so the one from creation is dropped.
    g_source_unref(source);
    return id;
}

void BootTimeClock::cancel(TimerId id) { timers_.cancel(id); }

gboolean BootTimeClock::onReady(gint fd, GIOCondition, gpointer data)
{
    std::uint64_t expirations = 0;
    if (::read(fd, &expirations, sizeof expirations) < 0) {
        // Not yet expired (a spurious wake-up): keep watching.
        return G_SOURCE_CONTINUE;
    }
    auto* tag = static_cast<Tag*>(data);
    tag->clock->timers_.fire(tag->id);
    return G_SOURCE_REMOVE;
}

gboolean BootTimeClock::onTimeout(gpointer data)
{
    auto* tag = static_cast<Tag*>(data);
    tag->clock->timers_.fire(tag->id);
    return G_SOURCE_REMOVE;
}

}  // namespace sorvane::concurrency
