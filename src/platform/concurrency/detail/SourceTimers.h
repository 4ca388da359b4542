#pragma once

#include "platform/concurrency/Clock.h"

#include <glib.h>

#include <functional>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace sorvane::concurrency::detail {

/// The timers of a clock built on GLib sources: each id holds a reference to
/// its source and the function it fires. Any thread; a timer fires at most
/// once and never after its cancel.
class SourceTimers {
public:
    SourceTimers() = default;
    SourceTimers(const SourceTimers&) = delete;
    SourceTimers& operator=(const SourceTimers&) = delete;
    ~SourceTimers() { destroyAll(); }

    /// Keeps a reference to `source` (not yet attached) under a new id.
    Clock::TimerId add(GSource* source, std::function<void()> fire)
    {
        std::lock_guard lock(mutex_);
        const auto id = ++lastId_;
        timers_.emplace(id, Entry{g_source_ref(source), std::move(fire)});
        return id;
    }

    /// Destroys the timer's source; nothing for an unknown or fired id.
    void cancel(Clock::TimerId id)
    {
        GSource* source = nullptr;
        {
            std::lock_guard lock(mutex_);
            auto found = timers_.find(id);
            if (found == timers_.end()) return;
            source = found->second.source;
            timers_.erase(found);
        }
        g_source_destroy(source);
        g_source_unref(source);
    }

    /// Runs the timer's function, from its source's callback.
    void fire(Clock::TimerId id)
    {
        Entry entry;
        {
            std::lock_guard lock(mutex_);
            auto found = timers_.find(id);
            if (found == timers_.end()) return;
            entry = std::move(found->second);
            timers_.erase(found);
        }
        g_source_unref(entry.source);
        entry.fire();
    }

    /// Destroys every source still waiting.
    void destroyAll()
    {
        std::unordered_map<Clock::TimerId, Entry> timers;
        {
            std::lock_guard lock(mutex_);
            timers.swap(timers_);
        }
        for (auto& [id, entry] : timers) {
            g_source_destroy(entry.source);
            g_source_unref(entry.source);
        }
    }

private:
    struct Entry {
        GSource* source = nullptr;
        std::function<void()> fire;
    };

    std::mutex mutex_;
    Clock::TimerId lastId_ = 0;
    std::unordered_map<Clock::TimerId, Entry> timers_;
};

}  // namespace sorvane::concurrency::detail
