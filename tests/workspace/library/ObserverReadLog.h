#pragma once

#include "workspace/library/detail/InotifyWatchHook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace sorvane::test {

/// Records the names of the events tree observers read, so that a test can
/// wait until an observer has read as far as a marker it wrote: inotify keeps
/// one queue per observer, in order, so everything written before the marker
/// has then been read and handled too. One at a time, made before and
/// destroyed after the observers it watches.
class ObserverReadLog {
public:
    ObserverReadLog() { workspace::detail::setEventsReadFunction(&record); }
    ~ObserverReadLog()
    {
        release();
        workspace::detail::setEventsReadFunction(nullptr);
        std::lock_guard lock(state().mutex);
        state().names.clear();
    }
    ObserverReadLog(const ObserverReadLog&) = delete;
    ObserverReadLog& operator=(const ObserverReadLog&) = delete;

    /// Writes a hidden file into `folder` (a watched folder; observers read
    /// it and ignore it) and waits until it has been read.
    void readUpToAMarker(const std::filesystem::path& folder)
    {
        const std::string name = ".marker-" + std::to_string(++markers_);
        std::ofstream(folder / name) << "m";
        auto& s = state();
        std::unique_lock lock(s.mutex);
        ASSERT_TRUE(s.changed.wait_for(lock, std::chrono::seconds(20), [&] {
            return std::find(s.names.begin(), s.names.end(), name) != s.names.end();
        })) << "the observer never read " << name;
    }

    /// How many events observers have read so far.
    std::size_t readCount()
    {
        std::lock_guard lock(state().mutex);
        return state().names.size();
    }

    /// Waits until observers have read `count` events in all.
    void waitForReadCount(std::size_t count)
    {
        auto& s = state();
        std::unique_lock lock(s.mutex);
        ASSERT_TRUE(s.changed.wait_for(lock, std::chrono::seconds(20), [&] { return s.names.size() >= count; }))
            << "observers read " << s.names.size() << " events, not " << count;
    }

    /// From the next batch an observer reads on, its reader waits after
    /// handling the batch until release(), so the kernel's queue fills up.
    void hold()
    {
        std::lock_guard lock(state().mutex);
        state().held = true;
    }
    void release()
    {
        {
            std::lock_guard lock(state().mutex);
            state().held = false;
        }
        state().changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::string> names;
        bool held = false;
    };
    static State& state()
    {
        static State shared;
        return shared;
    }
    static void record(const std::vector<std::string>& names)
    {
        {
            std::lock_guard lock(state().mutex);
            state().names.insert(state().names.end(), names.begin(), names.end());
        }
        state().changed.notify_all();
        std::unique_lock lock(state().mutex);
        state().changed.wait(lock, [] { return !state().held; });
    }

    int markers_ = 0;
};

}  // namespace sorvane::test
