#pragma once

#include "panels/navigator/FolderEvents.h"
#include "platform/concurrency/Clock.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

namespace sorvane::panels {

/// Watches one folder's entry list (entries added, removed or moved; the
/// folder itself deleted or moved), not the contents of its files. A burst of
/// events gives one `onChange`, `debounce` after the burst's last event.
/// Events are read on the default GLib main context, from the process's one
/// shared inotify instance; main thread only. A folder that cannot be watched
/// stays unnoticed, without an error.
class DirectoryWatcher : private FolderEvents::Listener {
public:
    static constexpr std::chrono::milliseconds debounce{150};

    DirectoryWatcher(const std::filesystem::path& folder, concurrency::Clock& clock, std::function<void()> onChange);
    ~DirectoryWatcher();
    DirectoryWatcher(const DirectoryWatcher&) = delete;
    DirectoryWatcher& operator=(const DirectoryWatcher&) = delete;

    void stop();
    /// The inotify descriptor the watch is on, -1 when not watching.
    int fileDescriptor() const { return watching_ ? FolderEvents::shared().fileDescriptor() : -1; }
    /// Entry events read so far.
    std::size_t eventsSeen() const { return eventsSeen_; }
    /// True once the watched folder itself was deleted or moved away: a
    /// folder made later under the same path is not this watcher's folder.
    bool lostFolder() const { return lostFolder_; }

private:
    void folderEvents(std::uint32_t mask, bool lost) override;
    void scheduleChange();

    concurrency::Clock& clock_;
    std::function<void()> onChange_;
    bool watching_ = false;
    concurrency::Clock::TimerId timer_ = 0;
    std::size_t eventsSeen_ = 0;
    bool lostFolder_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace sorvane::panels
