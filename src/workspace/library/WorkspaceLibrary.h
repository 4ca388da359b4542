#pragma once

#include "platform/concurrency/MainLoop.h"
#include "platform/concurrency/TaskHandle.h"
#include "workspace/library/FolderAccess.h"
#include "workspace/library/LibraryDiffEvent.h"
#include "workspace/library/LibraryPhase.h"
#include "workspace/library/LibrarySnapshot.h"
#include "workspace/library/LibraryTreeObserver.h"
#include "workspace/library/SettingsStore.h"

#include <asio/any_io_executor.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::workspace {

/// A running watch of one file (the open document); stopping or destroying
/// it ends the watch, after which it calls nothing.
class FileChangeWatch {
public:
    virtual ~FileChangeWatch() = default;
    virtual void stop() = 0;
};

/// The one library folder the workspace window shows: opens or restores it,
/// scans it off the main thread, watches its tree and the open document,
/// rescans after changes, and reports snapshots, phases and open-document
/// changes through three callbacks. Confined to the main loop's thread, where
/// every operation and callback runs; create it with create() and keep the
/// shared pointer there (pending work holds it weakly).
class WorkspaceLibrary : public std::enable_shared_from_this<WorkspaceLibrary> {
public:
    using ScanFunction = std::function<std::optional<LibrarySnapshot>(const std::filesystem::path& root)>;
    /// Starts watching `url`, calling `onChange` on the main thread after the
    /// file's content changed; nothing when the file cannot be watched.
    using WatchFileFunction = std::function<std::unique_ptr<FileChangeWatch>(const std::filesystem::path& url,
                                                                            std::function<void()> onChange)>;

    struct Configuration {
        /// Builds the snapshot; called on a worker thread; nothing when the
        /// folder cannot be enumerated.
        ScanFunction scan;
        /// Seconds the tree observer gathers events before it reports.
        double observerLatency = 0.3;
        /// Seconds between the last change notice and the rescan it causes.
        double rescanDelay = 0.4;
        /// How the open document is watched; no watching when empty.
        WatchFileFunction watchFile;
        /// Where scans run; the shared worker pool when empty.
        std::optional<asio::any_io_executor> scanExecutor;

        /// The workspace's own: the scanner with 20000 files and depth 12,
        /// 0.3 s and 0.4 s.
        static Configuration standard(WatchFileFunction watchFile);
    };

    using SnapshotHandler = std::function<void(const std::shared_ptr<const LibrarySnapshot>& snapshot,
                                               const std::vector<LibraryDiffEvent>& events)>;
    using PhaseHandler = std::function<void(const LibraryPhase& phase)>;
    using OpenFileHandler = std::function<void(const LibraryFile& file)>;
    using ProblemHandler = std::function<void(const std::string& message)>;

    /// The text of the failed phase.
    static constexpr std::string_view kScanFailedMessage = "暂时无法读取资料库文件夹。";

    /// Phase idle, nothing open, nothing read or started. `main` must
    /// outlive the library.
    static std::shared_ptr<WorkspaceLibrary> create(concurrency::MainLoop& main, SettingsStore settings,
                                                    std::shared_ptr<FolderAccess> folderAccess,
                                                    Configuration configuration);
    ~WorkspaceLibrary();

    WorkspaceLibrary(const WorkspaceLibrary&) = delete;
    WorkspaceLibrary& operator=(const WorkspaceLibrary&) = delete;

    /// Called after every applied scan result (also with no events) and,
    /// with no snapshot, when the folder is lost; after the phase callback.
    SnapshotHandler onSnapshot;
    /// Called after every change of phase.
    PhaseHandler onPhase;
    /// Called when the watched open document changed on disk.
    OpenFileHandler onOpenFileChanged;
    /// Called when part of the tree cannot be watched, so changes there are
    /// only seen on refresh; the same text stays in observerProblem().
    ProblemHandler onObserverProblem;

    /// Opens `url` as the library: stores its bookmark and path, watches it,
    /// scans it (phase scanning). When no bookmark can be made the stored
    /// library is forgotten, so the next launch does not reopen an older one.
    void openFolder(const std::filesystem::path& url);

    /// Reopens the stored library; true when a folder was opened and its scan
    /// started. A folder that cannot be reached (an unplugged drive, say)
    /// gives lostAccess with the stored path and keeps the stored keys, so
    /// calling restore() again retries and openFolder() chooses another.
    bool restore();

    /// With a folder open: scans at once, dropping a pending delayed rescan.
    /// A folder that had become unreadable and can be read again, or whose
    /// root could not be watched, is watched again from then on.
    void refresh();

    /// Watches `file` (the selected document) instead of the previous one;
    /// nothing stops watching.
    void observeOpenFile(const std::optional<LibraryFile>& file);

    const std::shared_ptr<const LibrarySnapshot>& snapshot() const { return snapshot_; }
    const LibraryPhase& phase() const { return phase_; }
    const std::optional<std::filesystem::path>& rootURL() const { return rootURL_; }
    const std::optional<std::string>& observerProblem() const { return observerProblem_; }
    /// Scans started so far (for diagnostics and tests).
    std::int64_t scansStarted() const { return scansStarted_; }

private:
    WorkspaceLibrary(concurrency::MainLoop& main, SettingsStore settings, std::shared_ptr<FolderAccess> folderAccess,
                     Configuration configuration);

    void setPhase(LibraryPhase phase);
    void stopObserving();
    void startTreeObserver(const std::filesystem::path& root);
    void scheduleRescan();
    void startScan();
    void applyScanResult(std::optional<LibrarySnapshot> result, std::int64_t generation,
                         const std::filesystem::path& scannedRoot);
    void storeLibrary(const FolderAccess::BookmarkData& bookmark, const std::string& rootPath);
    void notifySnapshot(const std::vector<LibraryDiffEvent>& events);

    concurrency::MainLoop& main_;
    SettingsStore settings_;
    std::shared_ptr<FolderAccess> folderAccess_;
    Configuration configuration_;
    std::shared_ptr<const LibrarySnapshot> snapshot_;
    LibraryPhase phase_;
    std::optional<std::filesystem::path> rootURL_;
    std::unique_ptr<LibraryTreeObserver> treeObserver_;
    std::unique_ptr<FileChangeWatch> openFileWatcher_;
    std::optional<LibraryFile> observedOpenFile_;
    concurrency::TaskHandle rescanTask_;
    std::int64_t scanGeneration_ = 0;
    std::int64_t scansStarted_ = 0;
    std::optional<std::string> observerProblem_;
};

}  // namespace sorvane::workspace
