#pragma once

#include "app/core/FileWatcherMoveResolution.h"
#include "app/core/detail/ClockTimer.h"
#include "app/core/detail/FileEvents.h"
#include "platform/concurrency/GLibMainLoop.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sorvane::app {

/// Watches one file through inotify on a GLib main loop and tells its owner
/// when the content changed or the file moved. It survives atomic saves (a
/// new file renamed over the old one). The watchers of one loop share one
/// inotify instance. Confined to the thread that runs the loop's context;
/// callbacks run there, never after stop() or destruction, and may destroy
/// the watcher.
///
/// Writes are coalesced: onChange comes kChangeDebounce after the last write.
/// A delete, rename or unmount stops watching and, kMoveResolutionDelay later,
/// resolves into: the path exists again → watch it again and report a change;
/// the file lives elsewhere → onRename(new path) and stay stopped; neither →
/// one more attempt to watch the path kRearmDelay later, silently.
class FileWatcher : private detail::FileEvents::Listener {
public:
    using ChangeHandler = std::function<void()>;
    using RenameHandler = std::function<void(const std::filesystem::path& newURL)>;
    using ProblemHandler = std::function<void(const std::string& message)>;

    static constexpr std::chrono::milliseconds kChangeDebounce{80};
    static constexpr std::chrono::milliseconds kMoveResolutionDelay{200};
    static constexpr std::chrono::milliseconds kRearmDelay{50};

    /// Nothing is opened until start(). `main` must outlive the watcher.
    /// The delays run on `timers` when given (a clock whose timers fire on
    /// the loop's thread, such as a test's ManualClock advanced there), else
    /// on the loop's own clock; it must outlive the watcher too.
    FileWatcher(concurrency::GLibMainLoop& main, std::filesystem::path url, ChangeHandler onChange,
                concurrency::Clock* timers = nullptr);
    /// Stops: every descriptor is closed and nothing pending runs.
    ~FileWatcher();
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

    /// The watched path; it never changes, even when the file is followed.
    const std::filesystem::path& url() const { return url_; }
    void setOnRename(RenameHandler handler) { onRename_ = std::move(handler); }
    /// Told, with a text for the user, whenever a file that opened cannot
    /// be watched (the system's watch limit, say): its changes on disk go
    /// unnoticed. Set it before start(), which may call it at once.
    void setOnProblem(ProblemHandler handler) { onProblem_ = std::move(handler); }

    /// Begins watching. A file that cannot be opened gives no error: the
    /// watcher stays silent; one that opens but cannot be watched is told to
    /// onProblem and logged. Does nothing while already watching.
    void start();
    /// Cancels pending notifications and closes the descriptors.
    void stop();

    /// True while the kernel watch is running.
    bool isWatching() const { return events_ != nullptr; }
    /// The descriptor held for the file (-1 when none).
    int fileDescriptor() const { return fileDescriptor_; }

private:
    void fileEvents(std::uint32_t mask) override;
    void handleEvent(std::uint32_t mask);
    void scheduleChange();
    void scheduleMoveResolution(std::optional<std::filesystem::path> currentPath);
    void resolveMove(const std::optional<std::filesystem::path>& currentPath);
    void rearmLater();
    std::optional<std::filesystem::path> currentPath() const;
    bool fileWasUnlinked() const;
    /// The watched path is gone or names another file than the one held.
    bool pathNoLongerNamesFile() const;
    void cancelSource();

    const std::filesystem::path url_;
    const ChangeHandler onChange_;
    RenameHandler onRename_;
    ProblemHandler onProblem_;
    concurrency::GLibMainLoop& main_;
    std::shared_ptr<detail::FileEvents> events_;  // while watching
    int fileDescriptor_ = -1;
    detail::ClockTimer debounce_;
    detail::ClockTimer moveResolution_;
    detail::ClockTimer rearm_;
    const std::shared_ptr<const char> lifetime_ = std::make_shared<const char>('\0');  // dies with the watcher
};

}  // namespace sorvane::app
