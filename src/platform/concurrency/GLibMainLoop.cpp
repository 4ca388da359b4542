#include "platform/concurrency/GLibMainLoop.h"

#include "platform/concurrency/detail/SourceTimers.h"

#include <algorithm>
#include <cstdint>
#include <thread>

namespace sorvane::concurrency {

// One source for all posted jobs: prepare/check look at the queue, so a post
// from any thread only has to wake the context. Job data is handed over under
// our own mutex (GLib's locking is invisible to the thread sanitizer).
struct GLibMainLoop::JobSource {
    GSource source;
    GLibMainLoop* owner;

    static gboolean prepare(GSource* source, gint* timeout) {
        *timeout = -1;
        return reinterpret_cast<JobSource*>(source)->owner->hasQueuedJobs();
    }
    static gboolean check(GSource* source) { return reinterpret_cast<JobSource*>(source)->owner->hasQueuedJobs(); }
    static gboolean dispatch(GSource* source, GSourceFunc, gpointer) {
        reinterpret_cast<JobSource*>(source)->owner->runQueuedJobs();
        return G_SOURCE_CONTINUE;
    }
    static GSourceFuncs functions;
};

GSourceFuncs GLibMainLoop::JobSource::functions = {
    &GLibMainLoop::JobSource::prepare, &GLibMainLoop::JobSource::check, &GLibMainLoop::JobSource::dispatch,
    nullptr, nullptr, nullptr};

class GLibMainLoop::TimeoutClock final : public Clock {
public:
    explicit TimeoutClock(GMainContext* context) : context_(context) {}

    TimePoint now() const override { return std::chrono::steady_clock::now(); }

    TimerId schedule(TimePoint deadline, std::function<void()> fire) override {
        auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - now());
        auto milliseconds = static_cast<guint>(std::clamp<std::int64_t>(remaining.count(), 0, G_MAXUINT));
        GSource* source = g_timeout_source_new(milliseconds);
        const TimerId id = timers_.add(source, std::move(fire));
        auto* tag = new Tag{this, id};
        g_source_set_callback(source, &TimeoutClock::onTimeout, tag, [](gpointer data) { delete static_cast<Tag*>(data); });
        g_source_attach(source, context_);
        g_source_unref(source);
        return id;
    }

    void cancel(TimerId id) override { timers_.cancel(id); }

private:
    struct Tag {
        TimeoutClock* clock;
        TimerId id;
    };

    static gboolean onTimeout(gpointer data) {
        auto* tag = static_cast<Tag*>(data);
        tag->clock->timers_.fire(tag->id);
        return G_SOURCE_REMOVE;
    }

    GMainContext* context_;
    detail::SourceTimers timers_;
};

GLibMainLoop::GLibMainLoop(GMainContext* context)
    : context_(g_main_context_ref(context ? context : g_main_context_default())),
      clock_(std::make_unique<TimeoutClock>(context_)) {
    source_ = g_source_new(&JobSource::functions, sizeof(JobSource));
    reinterpret_cast<JobSource*>(source_)->owner = this;
    g_source_set_priority(source_, G_PRIORITY_DEFAULT);
    g_source_set_name(source_, "sorvane main jobs");
    g_source_attach(source_, context_);
}

GLibMainLoop::~GLibMainLoop() {
    closeToExecutors();
    while (posting_.load() > 0) std::this_thread::yield();
    g_source_destroy(source_);
    g_source_unref(source_);
    clock_.reset();
    // Dropping a job may post another (a coroutine frame unwinds through its
    // executor); with the queue closed those are dropped at once.
    std::deque<MainJob> jobs;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        jobs.swap(jobs_);
    }
    jobs.clear();
    g_main_context_unref(context_);
}

Clock& GLibMainLoop::clock() { return *clock_; }

void GLibMainLoop::post(MainJob job) {
    posting_.fetch_add(1);
    {
        std::lock_guard lock(mutex_);
        if (!closed_) {
            jobs_.push_back(std::move(job));
            job = MainJob();
        }
    }
    if (!job) g_main_context_wakeup(context_);
    posting_.fetch_sub(1);
    // A refused job is dropped here, outside the lock: dropping it may post again.
}

bool GLibMainLoop::hasQueuedJobs() {
    std::lock_guard lock(mutex_);
    return !jobs_.empty();
}

void GLibMainLoop::runQueuedJobs() {
    // Only the jobs queued so far: jobs they post wait for the next
    // iteration, so posting in a loop cannot starve input and drawing.
    std::deque<MainJob> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(jobs_);
    }
    for (auto& job : batch) job();
}

}  // namespace sorvane::concurrency
