/*
 * Keeps a snapshot of one library folder up to date and tells its owner about phases, snapshots
 * and changes. openFolder(), restore(), refresh() and the delayed rescans all end in startScan(),
 * which runs the scan on a scan or worker executor and brings the result back to the main loop for
 * applyScanResult(). A generation counter, raised by each scan and by stopObserving(), lets only
 * the newest result through. The observers, timers and scan completions hold weak references, so
 * the object has to be owned by a shared_ptr.
 */
#include "workspace/library/WorkspaceLibrary.h"

#include "platform/concurrency/RunOn.h"
#include "platform/concurrency/ThreadPool.h"
#include "platform/concurrency/WeakCallback.h"
#include "workspace/library/FileURL.h"
#include "workspace/library/LibraryScanner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <chrono>

namespace sorvane::workspace {

namespace {

enum class RootState { readableFolder, notAReadableFolder, unreachable };

// stat() follows symbolic links, so a link to a folder passes as one. Any failure counts as
// unreachable, a denied parent folder included.
RootState examineRoot(const std::filesystem::path& root)
{
    struct stat info {};
    if (::stat(root.c_str(), &info) != 0) return RootState::unreachable;
    if (S_ISDIR(info.st_mode) && ::access(root.c_str(), R_OK) == 0) return RootState::readableFolder;
    return RootState::notAReadableFolder;
}

concurrency::Clock::Duration seconds(double value)
{
    // Written as a negation so that NaN gives zero too.
    if (!(value > 0)) return concurrency::Clock::Duration::zero();
    return std::chrono::duration_cast<concurrency::Clock::Duration>(std::chrono::duration<double>(value));
}

}  // namespace

WorkspaceLibrary::Configuration WorkspaceLibrary::Configuration::standard(WatchFileFunction watchFile)
{
    Configuration configuration;
    configuration.scan = [](const std::filesystem::path& root) {
        // The depth limit is the one startTreeObserver() passes on; keep the two equal so that
        // scan and watch cover the same folders.
        return LibraryScanner::scan(root, LibraryScanner::kDefaultMaxFiles, LibraryScanner::kDefaultMaxDepth);
    };
    configuration.observerLatency = 0.3;
    configuration.rescanDelay = 0.4;
    configuration.watchFile = std::move(watchFile);
    return configuration;
}

std::shared_ptr<WorkspaceLibrary> WorkspaceLibrary::create(concurrency::MainLoop& main, SettingsStore settings,
                                                           std::shared_ptr<FolderAccess> folderAccess,
                                                           Configuration configuration)
{
    return std::shared_ptr<WorkspaceLibrary>(
        new WorkspaceLibrary(main, std::move(settings), std::move(folderAccess), std::move(configuration)));
}

WorkspaceLibrary::WorkspaceLibrary(concurrency::MainLoop& main, SettingsStore settings,
                                   std::shared_ptr<FolderAccess> folderAccess, Configuration configuration)
    : main_(main),
      settings_(std::move(settings)),
      folderAccess_(std::move(folderAccess)),
      configuration_(std::move(configuration))
{
    assert(folderAccess_ && configuration_.scan);
}

WorkspaceLibrary::~WorkspaceLibrary()
{
    // A scan still running is not waited for; its completion finds the weak pointer expired and
    // does nothing.
    rescanTask_.cancel();
    if (openFileWatcher_) openFileWatcher_->stop();
    if (treeObserver_) treeObserver_->stop();
}

void WorkspaceLibrary::setPhase(LibraryPhase phase)
{
    if (phase == phase_) return;
    phase_ = std::move(phase);
    if (onPhase) onPhase(phase_);
}

void WorkspaceLibrary::notifySnapshot(const std::vector<LibraryDiffEvent>& events)
{
    if (onSnapshot) onSnapshot(snapshot_, events);
}

void WorkspaceLibrary::stopObserving()
{
    // Makes a running scan stale: started as generation 7, it returns to find 8 and is dropped.
    ++scanGeneration_;
    rescanTask_.cancel();
    rescanTask_ = {};
    if (openFileWatcher_) {
        openFileWatcher_->stop();
        openFileWatcher_.reset();
    }
    observedOpenFile_.reset();
    if (treeObserver_) {
        treeObserver_->stop();
        treeObserver_.reset();
    }
}

void WorkspaceLibrary::startTreeObserver(const std::filesystem::path& root)
{
    if (treeObserver_) {
        treeObserver_->stop();
        treeObserver_.reset();
    }
    // Cleared before the observer is built, so a problem reported during construction is kept.
    observerProblem_.reset();
    std::weak_ptr<WorkspaceLibrary> weak = weak_from_this();
    treeObserver_ = std::make_unique<LibraryTreeObserver>(
        main_, root, configuration_.observerLatency,
        concurrency::weakCallback(weak, &WorkspaceLibrary::scheduleRescan),
        [weak](const std::string& message) {
            auto self = weak.lock();
            if (!self) return;
            self->observerProblem_ = message;
            if (self->onObserverProblem) self->onObserverProblem(message);
        },
        LibraryScanner::kDefaultMaxDepth);
}

void WorkspaceLibrary::scheduleRescan()
{
    if (!rootURL_) return;
    // Each change restarts the delay, so a burst ends in one scan: with 0.4 seconds, changes at 0
    // and 0.3 lead to a scan at 0.7.
    rescanTask_.cancel();
    rescanTask_ = concurrency::runAfter(main_.executor(), main_.clock(), seconds(configuration_.rescanDelay),
                                        concurrency::weakCallback(weak_from_this(), &WorkspaceLibrary::startScan));
}

void WorkspaceLibrary::startScan()
{
    if (!rootURL_) return;
    // Watching stopped when the folder could no longer be read; once it can
    // again (permissions given back, the folder put back in place), it is
    // watched before the scan, so no change after the scan goes unseen.
    if (!treeObserver_ && examineRoot(standardizedFileURL(*rootURL_)) == RootState::readableFolder) {
        startTreeObserver(*rootURL_);
    }
    const std::int64_t generation = ++scanGeneration_;
    ++scansStarted_;
    // Shown only while there is no snapshot; a rescan of a loaded library keeps its phase.
    if (!snapshot_) setPhase(LibraryPhase::scanning());

    // The job gets copies, so it never reads members from the scan's thread.
    auto scan = configuration_.scan;
    auto root = *rootURL_;
    auto job = [scan, root] { return scan(root); };
    auto work = configuration_.scanExecutor ? concurrency::runOn(*configuration_.scanExecutor, std::move(job))
                                            : concurrency::runOn(concurrency::workerExecutor(), std::move(job));
    std::weak_ptr<WorkspaceLibrary> weak = weak_from_this();
    concurrency::spawnTask(main_.executor(), std::move(work),
                           [weak, generation, root](concurrency::TaskOutcome<std::optional<LibrarySnapshot>> outcome) {
                               auto self = weak.lock();
                               if (!self) return;
                               std::optional<LibrarySnapshot> result;
                               // A scan that ended without a value leaves the result empty and is
                               // treated like one that returned nothing.
                               if (outcome.hasValue()) result = std::move(outcome.value());
                               self->applyScanResult(std::move(result), generation, root);
                           });
}

void WorkspaceLibrary::applyScanResult(std::optional<LibrarySnapshot> result, std::int64_t generation,
                                       const std::filesystem::path& scannedRoot)
{
    if (generation != scanGeneration_) return;
    if (!rootURL_ || standardizedFileURL(scannedRoot) != standardizedFileURL(*rootURL_)) return;
    // A callback may drop the owner's last reference.
    const auto keepAlive = shared_from_this();

    if (result) {
        static const LibraryFileMap kNoFiles;
        // The diff needs the old snapshot, so it comes before the replacement; a first scan is
        // compared with an empty map.
        auto events = LibraryScanner::diff(snapshot_ ? snapshot_->filesByID : kNoFiles, result->filesByID);
        const bool isEmpty = result->totalCount == 0;
        // Replaced, not edited, so anyone still holding the previous snapshot keeps it unchanged.
        snapshot_ = std::make_shared<const LibrarySnapshot>(std::move(*result));
        setPhase(isEmpty ? LibraryPhase::empty() : LibraryPhase::ready());
        notifySnapshot(events);
        return;
    }

    const auto root = *rootURL_;
    // "lib/" would make a file in the folder's place look unreachable.
    switch (examineRoot(standardizedFileURL(root))) {
    case RootState::readableFolder:
        // The folder can still be read, so the last snapshot, the root and the watching stay, and
        // a later change or refresh() can try again.
        setPhase(LibraryPhase::failed(std::string(kScanFailedMessage)));
        return;
    case RootState::notAReadableFolder:
        // The root is kept, so refresh() can scan again and restart the watching once the folder
        // is readable.
        stopObserving();
        snapshot_.reset();
        setPhase(LibraryPhase::lostAccess(root.string()));
        notifySnapshot({});
        return;
    case RootState::unreachable: {
        // The stored keys stay: an unmounted drive or network share comes
        // back, and restore() then reopens it.
        const auto path = root.string();
        stopObserving();
        rootURL_.reset();
        snapshot_.reset();
        folderAccess_->stopAccess();
        // setPhase() ignores an equal phase; passing through idle makes a repeated loss of the
        // same path reach onPhase again.
        setPhase(LibraryPhase::idle());
        setPhase(LibraryPhase::lostAccess(path));
        notifySnapshot({});
        return;
    }
    }
}

void WorkspaceLibrary::storeLibrary(const FolderAccess::BookmarkData& bookmark, const std::string& rootPath)
{
    const auto& defaults = settings_.defaults();
    defaults->setData(SettingsStore::kLibraryBookmarkDataKey, bookmark);
    defaults->setString(SettingsStore::kLibraryRootPathKey, rootPath);
}

void WorkspaceLibrary::openFolder(const std::filesystem::path& url)
{
    if (auto bookmark = folderAccess_->beginAccess(url)) {
        storeLibrary(*bookmark, url.string());
    } else {
        // Keeping the previous keys would reopen that older folder at the
        // next launch instead of the one the user chose now.
        settings_.defaults()->remove(SettingsStore::kLibraryBookmarkDataKey);
        settings_.defaults()->remove(SettingsStore::kLibraryRootPathKey);
    }
    // Ends the old folder's scans and watchers before the root changes. Without a snapshot,
    // startScan() shows the scanning phase and the new files are not compared with the old
    // folder's.
    stopObserving();
    snapshot_.reset();
    rootURL_ = url;
    // The scan starts the watching once the folder can be read; a folder that
    // is missing or closed to us is told as lost access, not also as a folder
    // whose changes go unnoticed.
    startScan();
}

// True means that the bookmark resolved and a scan was started, not that the folder could be read.
bool WorkspaceLibrary::restore()
{
    const auto stored = settings_.storedLibrary();
    if (!stored) return false;
    const auto rootPath = stored->rootPath;
    auto resolved = folderAccess_->resolve(stored->bookmarkData, [this, rootPath](FolderAccess::BookmarkData fresh) {
        // The renewed bookmark is saved with the path already stored.
        storeLibrary(fresh, rootPath);
    });
    if (const auto* url = std::get_if<std::filesystem::path>(&resolved)) {
        stopObserving();
        snapshot_.reset();
        rootURL_ = *url;
        startScan();
        return true;
    }
    // Kept for a retry: the folder may be on a drive that is not mounted yet.
    setPhase(LibraryPhase::lostAccess(rootPath));
    return false;
}

void WorkspaceLibrary::refresh()
{
    if (!rootURL_) return;
    rescanTask_.cancel();
    // A root that could not be watched (the system's watch limit, say) is
    // tried again when the user asks, as the notice about it tells them to.
    if (treeObserver_ && !treeObserver_->isRunning()) {
        // With the observer gone, startScan() builds a new one if the folder is readable.
        treeObserver_->stop();
        treeObserver_.reset();
    }
    startScan();
}

void WorkspaceLibrary::observeOpenFile(const std::optional<LibraryFile>& file)
{
    if (openFileWatcher_) {
        openFileWatcher_->stop();
        openFileWatcher_.reset();
    }
    observedOpenFile_ = file;
    if (!file || !configuration_.watchFile) return;
    std::weak_ptr<WorkspaceLibrary> weak = weak_from_this();
    // The watcher's callback only posts to the main loop, so members are not touched on whatever
    // thread it runs on. It holds the loop by reference, so the loop must outlive the watcher.
    openFileWatcher_ = configuration_.watchFile(file->url, [weak, &main = main_] {
        main.post(concurrency::MainJob([weak] {
            auto self = weak.lock();
            if (!self) return;
            // Read when the job runs: once observing has ended, a job still queued announces no
            // file but still asks for a rescan.
            if (self->observedOpenFile_ && self->onOpenFileChanged) self->onOpenFileChanged(*self->observedOpenFile_);
            self->scheduleRescan();
        }));
    });
}

}  // namespace sorvane::workspace
