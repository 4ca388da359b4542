/*
 * Drives WorkspaceLibrary through opening, watching, rescanning, losing and restoring a folder on
 * a real temporary directory. Scans run on a thread pool and their results come back through a
 * ManualMainLoop, whose clock moves only when a test advances it. The fixture wraps the scanner so
 * that a chosen scan can be held or made to fail, and records the snapshots, phases and file
 * notices the library reports. Tests change the disk, wait until the tree observer has read the
 * change, advance the time and compare the records.
 */
#include "workspace/library/WorkspaceLibrary.h"

#include "ObserverReadLog.h"
#include "platform/concurrency/ManualMainLoop.h"
#include "support/TempDir.h"
#include "workspace/library/LibraryScanner.h"
#include "workspace/library/detail/InotifyWatchHook.h"

#include <asio/thread_pool.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

namespace sorvane::workspace {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Added = LibraryDiffEvent::Added;
using Changed = LibraryDiffEvent::Changed;
using Removed = LibraryDiffEvent::Removed;
using Renamed = LibraryDiffEvent::Renamed;

// One onSnapshot call. The snapshot is null when the library has lost its folder.
struct SnapshotCall {
    std::shared_ptr<const LibrarySnapshot> snapshot;
    std::vector<LibraryDiffEvent> events;
};

// Holds chosen scans back until the test lets them go.
class ScanGate {
public:
    // Affects scans that reach wait() from now on; one that has already passed goes on.
    void close() { std::lock_guard lock(mutex_); open_ = false; }
    void open()
    {
        { std::lock_guard lock(mutex_); open_ = true; }
        changed_.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = true;
};

// Only stop() sets the flag, destruction does not, so a true value proves that the library stopped
// the watch itself. The flag belongs to the fixture and is reset for each new watch.
class FakeWatch final : public FileChangeWatch {
public:
    explicit FakeWatch(bool& stopped) : stopped_(stopped) {}
    void stop() override { stopped_ = true; }

private:
    bool& stopped_;
};

class WorkspaceLibraryTest : public ::testing::Test {
protected:
    // The root lies two levels below the temporary directory, so that a test can move its parent
    // as well.
    WorkspaceLibraryTest()
    {
        dir.write("outer/lib/notes/a.md", "# A");
        dir.write("outer/lib/top.md", "# Top");
        root = dir / "outer/lib";
    }

    // The order matters: join would wait forever for a scan held at the gate, and the library goes
    // before the loop is run once more, so that late results find no owner.
    ~WorkspaceLibraryTest() override
    {
        // Scans still running would post to a loop that is gone.
        gate.open();
        library.reset();
        finishScans();
    }

    WorkspaceLibrary::Configuration configuration()
    {
        auto c = WorkspaceLibrary::Configuration::standard({});
        // Runs on a pool thread, so it touches only atomics, the gate and the two numbers that
        // tests set before opening a folder.
        c.scan = [this](const fs::path& scannedRoot) -> std::optional<LibrarySnapshot> {
            ++inFlight;
            const int number = ++scanCalls;
            // The wait comes before the folder is read, so a held scan sees the disk as it is when
            // the gate opens, not when the scan was asked for.
            if (number == holdScan) gate.wait();
            auto result = failScan == number ? std::nullopt : LibraryScanner::scan(scannedRoot);
            --inFlight;
            return result;
        };
        // Keeps the callback so that a test can send a notice itself, even after the watch has
        // been stopped.
        c.watchFile = [this](const fs::path& url, std::function<void()> onChange) -> std::unique_ptr<FileChangeWatch> {
            watchedURL = url;
            fileChanged = std::move(onChange);
            watchStopped = false;
            return std::make_unique<FakeWatch>(watchStopped);
        };
        c.scanExecutor = scanPool.get_executor();
        return c;
    }

    // The handlers are attached before any folder is opened, so the first phase is recorded too.
    std::shared_ptr<WorkspaceLibrary> make(std::optional<WorkspaceLibrary::Configuration> c = std::nullopt)
    {
        auto made = WorkspaceLibrary::create(main, SettingsStore(defaults), access, c ? *c : configuration());
        made->onSnapshot = [this](const std::shared_ptr<const LibrarySnapshot>& snapshot,
                                  const std::vector<LibraryDiffEvent>& events) {
            snapshots.push_back({snapshot, events});
        };
        made->onPhase = [this](const LibraryPhase& phase) { phases.push_back(phase); };
        made->onOpenFileChanged = [this](const LibraryFile& file) { changedFiles.push_back(file.id); };
        return made;
    }

    bool pumpUntil(const std::function<bool()>& done) { return main.runUntil(done); }

    // Lets every scan started so far finish and its result reach the loop.
    void finishScans()
    {
        // join waits for the queued scans and ends the pool's threads, so no scan can run
        // afterwards. Call this only when a test expects no further scan.
        scanPool.join();
        main.runUntilIdle();
    }

    // The tree observer has read every change made so far; time then passes
    // for its notice and the rescan it asks for.
    void noticeChanges()
    {
        // Waiting for the marker matters because the clock is manual but inotify is not: advancing
        // before the observer has read the change would let the time pass with nothing to report.
        readLog.readUpToAMarker(root);
        main.advance(kObserverLatency + kRescanDelay);
    }

    // For changes after which the root cannot hold a marker: time passes in
    // steps until `done` holds.
    bool advanceUntil(const std::function<bool()>& done)
    {
        // The clock moves 50 ms per step, since the observer may read the loss only after some
        // steps have gone by.
        return main.runUntil([&] {
            if (done()) return true;
            main.advance(50ms);
            return done();
        });
    }

    static constexpr auto kObserverLatency = 300ms;
    static constexpr auto kRescanDelay = 400ms;

    void openAndWait()
    {
        library = make();
        library->openFolder(root);
        ASSERT_TRUE(pumpUntil([this] { return !snapshots.empty(); }));
    }

    bool keysStored() const { return SettingsStore(defaults).storedLibrary().has_value(); }

    // Declared first so that it is destroyed last: it has to outlive the library's observers,
    // which call into it.
    test::ObserverReadLog readLog;
    concurrency::ManualMainLoop main;
    // Two threads, so that a later scan can finish while an earlier one is held.
    asio::thread_pool scanPool{2};
    test::TempDir dir{"workspace-library"};
    fs::path root;
    std::shared_ptr<platform::UserDefaults> defaults = platform::makeInMemoryDefaults();
    std::shared_ptr<FolderAccess> access = std::make_shared<FolderAccess>([] { return false; });
    ScanGate gate;
    std::atomic<int> scanCalls{0};
    std::atomic<int> inFlight{0};
    // The number of the scan to hold or to fail, counted from 1 in the order they start; 0 matches
    // none.
    int holdScan = 0;
    int failScan = 0;
    std::vector<SnapshotCall> snapshots;
    std::vector<LibraryPhase> phases;
    std::vector<std::string> changedFiles;
    std::optional<fs::path> watchedURL;
    std::function<void()> fileChanged;
    bool watchStopped = false;
    std::shared_ptr<WorkspaceLibrary> library;
};

// `expected` is a function because Added and Changed carry the file as the scan found it, which is
// known only from the new snapshot.
struct ChangeCase {
    const char* name;
    std::function<void(const fs::path& root)> change;
    std::function<std::vector<LibraryDiffEvent>(const LibrarySnapshot& after)> expected;
};

// GoogleTest finds this by argument lookup and prints the name instead of the bytes of the struct.
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class LibraryChangeTest : public WorkspaceLibraryTest, public ::testing::WithParamInterface<ChangeCase> {};

// The second snapshot is compared with the first through its events alone. A rename must come out
// as one Renamed event, not as a removal and an addition, and the phase is ready again at the end.
TEST_P(LibraryChangeTest, ChangeOnDiskGivesANewSnapshotWithTheChange)
{
    openAndWait();
    ASSERT_EQ(phases, (std::vector<LibraryPhase>{LibraryPhase::scanning(), LibraryPhase::ready()}));
    GetParam().change(root);
    noticeChanges();
    ASSERT_TRUE(pumpUntil([this] { return snapshots.size() >= 2; }));
    finishScans();
    ASSERT_EQ(snapshots.size(), 2u) << "one rescan for the change";
    const auto& last = snapshots.back();
    ASSERT_TRUE(last.snapshot);
    EXPECT_EQ(last.events, GetParam().expected(*last.snapshot));
    EXPECT_EQ(library->phase(), LibraryPhase::ready());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, LibraryChangeTest,
    ::testing::Values(
        ChangeCase{"Create", [](const fs::path& r) { std::ofstream(r / "notes/b.md") << "# B"; },
                   [](const LibrarySnapshot& s) {
                       return std::vector<LibraryDiffEvent>{{Added{{s.filesByID.at("notes/b.md")}}}};
                   }},
        ChangeCase{"Edit", [](const fs::path& r) { std::ofstream(r / "top.md", std::ios::app) << "more"; },
                   [](const LibrarySnapshot& s) {
                       return std::vector<LibraryDiffEvent>{{Changed{{s.filesByID.at("top.md")}}}};
                   }},
        ChangeCase{"Rename", [](const fs::path& r) { fs::rename(r / "notes/a.md", r / "moved.md"); },
                   [](const LibrarySnapshot&) {
                       return std::vector<LibraryDiffEvent>{{Renamed{"notes/a.md", "moved.md"}}};
                   }},
        ChangeCase{"Delete", [](const fs::path& r) { fs::remove(r / "top.md"); },
                   [](const LibrarySnapshot&) { return std::vector<LibraryDiffEvent>{{Removed{{"top.md"}}}}; }}),
    [](const auto& info) { return std::string(info.param.name); });

// As a shell completes it: "--open-folder ~/Notes/".
TEST_F(WorkspaceLibraryTest, FolderGivenWithATrailingSlashRescansAfterChangesInItsRoot)
{
    library = make();
    library->openFolder(root.string() + "/");
    ASSERT_TRUE(pumpUntil([this] { return !snapshots.empty(); }));
    // Written directly in the root, not in a subfolder, because the root is the folder whose path
    // carries the slash.
    std::ofstream(root / "fresh.md") << "# Fresh";
    noticeChanges();
    ASSERT_TRUE(pumpUntil([this] { return snapshots.size() >= 2; }));
    ASSERT_TRUE(snapshots.back().snapshot);
    EXPECT_EQ(snapshots.back().events,
              (std::vector<LibraryDiffEvent>{{Added{{snapshots.back().snapshot->filesByID.at("fresh.md")}}}}));
}

// The 200 writes span 800 ms, more than the 300 + 400 ms after which a single change is rescanned.
// A delay counted from the first write would therefore run out inside the loop and fail the check
// there.
TEST_F(WorkspaceLibraryTest, BurstOfWritesGivesOneScanAfterTheLast)
{
    openAndWait();
    const int before = scanCalls;
    // A write every 4 ms for 800 ms: each notice puts the rescan off again.
    for (int i = 0; i < 200; ++i) {
        std::ofstream(root / "notes" / ("burst-" + std::to_string(i) + ".md")) << i;
        readLog.readUpToAMarker(root);
        main.advance(4ms);
        ASSERT_EQ(scanCalls, before) << "write " << i;
    }
    main.advance(kObserverLatency + kRescanDelay);
    // Two files from the fixture and 200 from the burst; the hidden markers are not counted.
    ASSERT_TRUE(pumpUntil([this] { return snapshots.back().snapshot && snapshots.back().snapshot->totalCount == 202; }));
    // Leaves time for a surplus rescan to start, so that the count of one means something.
    main.advance(2s);
    finishScans();
    EXPECT_EQ(scanCalls - before, 1);
}

struct LossCase {
    const char* name;
    std::function<void(const fs::path& root)> action;
    bool folderGone;  // unreachable: the root is closed as well
};

void PrintTo(const LossCase& c, std::ostream* os) { *os << c.name; }

class LibraryLossTest : public WorkspaceLibraryTest, public ::testing::WithParamInterface<LossCase> {};

// A root that is gone is closed, which reports idle before the loss. A root path that still exists
// but is not a folder stays open and reports only the loss. Either way the snapshot is withdrawn
// with no events and the stored keys are kept for a later restore.
TEST_P(LibraryLossTest, LostFolderKeepsTheStoredLibrary)
{
    openAndWait();
    phases.clear();
    GetParam().action(root);
    ASSERT_TRUE(advanceUntil([this] { return library->phase().kind == LibraryPhase::Case::lostAccess; }));
    // Lets callbacks that are still queued arrive before the records are compared.
    main.runUntilIdle();
    const auto lost = LibraryPhase::lostAccess(root.string());
    if (GetParam().folderGone) {
        EXPECT_EQ(phases, (std::vector<LibraryPhase>{LibraryPhase::idle(), lost}));
        EXPECT_FALSE(library->rootURL());
    } else {
        EXPECT_EQ(phases, (std::vector<LibraryPhase>{lost}));
        EXPECT_EQ(library->rootURL(), root);
    }
    ASSERT_FALSE(snapshots.empty());
    EXPECT_FALSE(snapshots.back().snapshot);
    EXPECT_TRUE(snapshots.back().events.empty());
    EXPECT_FALSE(library->snapshot());
    EXPECT_TRUE(keysStored());
    EXPECT_EQ(SettingsStore(defaults).storedLibrary()->rootPath, root.string());

    // No observation is left: a change at the old place starts no scan.
    EXPECT_EQ(detail::runningTreeObservers(), 0u);
    const int before = scanCalls;
    // Wherever the folder went: new folders there start no scan.
    std::error_code ignored;
    // Covers the place each case may have moved the folder to, plus the old one. Creation may
    // fail, for instance where the root is now a file, and that is ignored.
    for (const auto& place : {dir / "outer-moved/lib", dir / "outer/renamed", root}) {
        fs::create_directories(place / "elsewhere", ignored);
    }
    // Goes past any latency and delay, so a rescan that was still pending would have started by
    // now.
    main.advance(2s);
    finishScans();
    EXPECT_EQ(scanCalls, before);
}

INSTANTIATE_TEST_SUITE_P(
    Losses, LibraryLossTest,
    ::testing::Values(LossCase{"RootDeleted", [](const fs::path& r) { fs::remove_all(r); }, true},
                      LossCase{"RootRenamedAway", [](const fs::path& r) { fs::rename(r, r.parent_path() / "renamed"); },
                               true},
                      LossCase{"AncestorMoved",
                               [](const fs::path& r) {
                                   fs::rename(r.parent_path(), r.parent_path().parent_path() / "outer-moved");
                               },
                               true},
                      LossCase{"RootReplacedByAFile",
                               [](const fs::path& r) {
                                   // The path exists again straight away, now as a regular file,
                                   // so the folder counts as unreadable and not as gone.
                                   fs::remove_all(r);
                                   std::ofstream(r) << "a file now";
                               },
                               false}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReturnCase {
    const char* name;
    std::function<void(const fs::path& root)> takeAway;
    std::function<void(const fs::path& root)> giveBack;
    bool bindsRoot;  // permissions do not stop root
};

void PrintTo(const ReturnCase& c, std::ostream* os) { *os << c.name; }

class LibraryReturnTest : public WorkspaceLibraryTest, public ::testing::WithParamInterface<ReturnCase> {};

// Losing access ends the observation, so a refresh that finds the folder again has to set up a new
// one. The file written afterwards proves it: no refresh is asked for, and only the observer can
// bring it in.
TEST_P(LibraryReturnTest, FolderThatBecomesReadableAgainIsWatchedAgain)
{
    if (GetParam().bindsRoot && ::geteuid() == 0) GTEST_SKIP() << "folder permissions do not bind root";
    openAndWait();
    GetParam().takeAway(root);
    library->refresh();
    ASSERT_TRUE(pumpUntil([this] { return library->phase().kind == LibraryPhase::Case::lostAccess; }));
    // Asked again while the folder is still away: lost again.
    library->refresh();
    ASSERT_TRUE(pumpUntil([this] { return library->phase().kind == LibraryPhase::Case::lostAccess; }));

    GetParam().giveBack(root);
    library->refresh();
    ASSERT_TRUE(pumpUntil([this] { return library->phase() == LibraryPhase::ready(); }));
    // Taken after the return, because losses and refreshes have added records of their own.
    const auto shown = snapshots.size();

    std::ofstream(root / "after-return.md") << "# Back";
    noticeChanges();
    ASSERT_TRUE(pumpUntil([&] { return snapshots.size() > shown; }));
    ASSERT_TRUE(snapshots.back().snapshot);
    EXPECT_TRUE(snapshots.back().snapshot->filesByID.contains("after-return.md"));
}

INSTANTIATE_TEST_SUITE_P(
    Returns, LibraryReturnTest,
    ::testing::Values(ReturnCase{"PermissionsTakenAndGivenBack",
                                 [](const fs::path& r) { ASSERT_EQ(::chmod(r.c_str(), 0), 0); },
                                 [](const fs::path& r) { ASSERT_EQ(::chmod(r.c_str(), 0755), 0); }, true},
                      ReturnCase{"ReplacedByAFileAndFolderPutBack",
                                 [](const fs::path& r) {
                                     // The folder is set aside and not deleted, so that giveBack
                                     // returns the same one.
                                     fs::rename(r, r.parent_path() / "aside");
                                     std::ofstream(r) << "a file now";
                                 },
                                 [](const fs::path& r) {
                                     fs::remove(r);
                                     fs::rename(r.parent_path() / "aside", r);
                                 },
                                 false}),
    [](const auto& info) { return std::string(info.param.name); });

// Behaves like inotify_add_watch when the user's limit of watches is reached, which Linux reports
// as ENOSPC.
int noWatchesLeft(int, const char*, std::uint32_t)
{
    errno = ENOSPC;
    return -1;
}

TEST_F(WorkspaceLibraryTest, RootThatCouldNotBeWatchedIsWatchedAfterARefresh)
{
    std::vector<std::string> problems;
    library = make();
    library->onObserverProblem = [&](const std::string& message) { problems.push_back(message); };
    // In place only while the folder is opened: the watches asked for there fail, while the scan
    // still gives a snapshot, and those set up by the later refresh are real.
    detail::setAddWatchFunction(&noWatchesLeft);
    library->openFolder(root);
    detail::setAddWatchFunction(nullptr);
    ASSERT_TRUE(pumpUntil([&] { return !snapshots.empty() && !problems.empty(); }));
    ASSERT_TRUE(library->observerProblem());

    // The watches are there again (another program let go of its own); the
    // notice asks for a refresh, which watches the folder from then on.
    library->refresh();
    // The refresh adds the second snapshot and clears the problem; the third one below has to come
    // from the observer.
    ASSERT_TRUE(pumpUntil([&] { return snapshots.size() == 2; }));
    EXPECT_FALSE(library->observerProblem());

    std::ofstream(root / "after-refresh.md") << "# Seen";
    noticeChanges();
    ASSERT_TRUE(pumpUntil([&] { return snapshots.size() > 2; }));
    ASSERT_TRUE(snapshots.back().snapshot);
    EXPECT_TRUE(snapshots.back().snapshot->filesByID.contains("after-refresh.md"));
}

// A path that ends in a slash does not resolve once a regular file is in its place, which could
// pass for a missing folder. The root must still stay open, as it does without the slash, and the
// phase names the path as it was given.
TEST_F(WorkspaceLibraryTest, FolderOpenedWithATrailingSlashAndReplacedByAFileStaysOpen)
{
    library = make();
    library->openFolder(root.string() + "/");
    ASSERT_TRUE(pumpUntil([this] { return !snapshots.empty(); }));
    phases.clear();
    fs::remove_all(root);
    std::ofstream(root) << "a file now";
    library->refresh();
    ASSERT_TRUE(pumpUntil([this] { return library->phase().kind == LibraryPhase::Case::lostAccess; }));
    EXPECT_EQ(phases, (std::vector<LibraryPhase>{LibraryPhase::lostAccess(root.string() + "/")}));
    EXPECT_TRUE(library->rootURL());
}

// Scan 1 is held, the refresh starts scan 2, and its result becomes the only snapshot. When scan 1
// finishes later it has even seen a newer file, but it was asked for earlier, so its result
// changes neither the snapshot nor the phases.
TEST_F(WorkspaceLibraryTest, OnlyTheLaterOfTwoQuickScansIsApplied)
{
    holdScan = 1;
    gate.close();
    library = make();
    library->openFolder(root);
    ASSERT_TRUE(pumpUntil([this] { return inFlight == 1; }));
    library->refresh();
    ASSERT_TRUE(pumpUntil([this] { return snapshots.size() == 1; }));
    const auto applied = library->snapshot();
    const auto phasesBefore = phases;
    std::ofstream(root / "late.md") << "seen only by the held scan";
    gate.open();
    finishScans();
    EXPECT_EQ(scanCalls, 2);
    EXPECT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(library->snapshot(), applied);
    EXPECT_EQ(phases, phasesBefore);
}

// As above, but the later scan belongs to another folder: the held result for the first root must
// not replace the library that is open now.
TEST_F(WorkspaceLibraryTest, ResultForThePreviousRootIsDropped)
{
    dir.write("other/b.md", "# B");
    holdScan = 1;
    gate.close();
    library = make();
    library->openFolder(root);
    ASSERT_TRUE(pumpUntil([this] { return inFlight == 1; }));
    library->openFolder(dir / "other");
    ASSERT_TRUE(pumpUntil([this] { return snapshots.size() == 1; }));
    gate.open();
    finishScans();
    EXPECT_EQ(scanCalls, 2);
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(snapshots[0].snapshot->root, dir / "other");
    EXPECT_EQ(library->rootURL(), dir / "other");
}

// A rescan that finds no difference still reports its snapshot, with an empty event list. It does
// not pass through the scanning phase, which appears when a folder is opened.
TEST_F(WorkspaceLibraryTest, UnchangedRescanReportsNoEventsAndNoPhase)
{
    openAndWait();
    const auto phasesBefore = phases;
    library->refresh();
    ASSERT_TRUE(pumpUntil([this] { return snapshots.size() == 2; }));
    EXPECT_TRUE(snapshots[1].events.empty());
    EXPECT_EQ(phases, phasesBefore);
}

TEST_F(WorkspaceLibraryTest, EmptyFolderBecomesReadyWhenAFileArrives)
{
    // Replaces the fixture's root before opening, so that the first scan finds no files.
    root = dir / "empty";
    fs::create_directory(root);
    openAndWait();
    EXPECT_EQ(library->phase(), LibraryPhase::empty());
    std::ofstream(root / "first.md") << "# First";
    noticeChanges();
    ASSERT_TRUE(pumpUntil([this] { return snapshots.size() == 2; }));
    EXPECT_EQ(library->phase(), LibraryPhase::ready());
    EXPECT_EQ(snapshots[1].events,
              (std::vector<LibraryDiffEvent>{{Added{{snapshots[1].snapshot->filesByID.at("first.md")}}}}));
}

// The scan fails but the folder can still be read, so the phase is failed and not lostAccess. The
// earlier snapshot stays in use without another report, and the next good scan leads back to
// ready.
TEST_F(WorkspaceLibraryTest, FailedScanOfAReadableFolderKeepsTheSnapshot)
{
    failScan = 2;
    openAndWait();
    library->refresh();
    ASSERT_TRUE(pumpUntil([this] { return library->phase().kind == LibraryPhase::Case::failed; }));
    EXPECT_EQ(library->phase(), LibraryPhase::failed("暂时无法读取资料库文件夹。"));
    EXPECT_TRUE(library->snapshot());
    EXPECT_EQ(snapshots.size(), 1u);
    library->refresh();
    ASSERT_TRUE(pumpUntil([this] { return library->phase() == LibraryPhase::ready(); }));
}

// The second library shares only the defaults with the first, so it can find the folder through
// nothing but the keys stored on opening.
TEST_F(WorkspaceLibraryTest, RestoreReopensTheStoredFolder)
{
    openAndWait();
    library.reset();
    snapshots.clear();
    phases.clear();

    library = make();
    EXPECT_TRUE(library->restore());
    EXPECT_EQ(library->rootURL(), root);
    ASSERT_TRUE(pumpUntil([this] { return !snapshots.empty(); }));
    EXPECT_EQ(phases, (std::vector<LibraryPhase>{LibraryPhase::scanning(), LibraryPhase::ready()}));
}

// The loss is reported at once, without a scanning phase. Because the keys stay, the same library
// object can restore successfully once the folder is back.
TEST_F(WorkspaceLibraryTest, RestoreOfAnUnreachableFolderKeepsTheKeysForARetry)
{
    openAndWait();
    library.reset();
    fs::rename(root, dir / "unplugged");
    phases.clear();

    library = make();
    EXPECT_FALSE(library->restore());
    EXPECT_EQ(phases, (std::vector<LibraryPhase>{LibraryPhase::lostAccess(root.string())}));
    EXPECT_TRUE(keysStored());

    fs::rename(dir / "unplugged", root);
    EXPECT_TRUE(library->restore());
    ASSERT_TRUE(pumpUntil([this] { return library->phase() == LibraryPhase::ready(); }));
}

// The path alone is not a stored library. Unlike an unreachable folder, this reports no phase at
// all.
TEST_F(WorkspaceLibraryTest, RestoreNeedsBothKeys)
{
    defaults->setString(SettingsStore::kLibraryRootPathKey, root.string());
    library = make();
    EXPECT_FALSE(library->restore());
    EXPECT_TRUE(phases.empty());
    EXPECT_FALSE(library->rootURL());
}

TEST_F(WorkspaceLibraryTest, RefreshWithoutAFolderDoesNothing)
{
    library = make();
    library->refresh();
    // Waits out any delay first, since a rescan could otherwise still be pending when the count is
    // checked.
    main.advance(2s);
    finishScans();
    EXPECT_EQ(scanCalls, 0);
    EXPECT_TRUE(phases.empty());
}

TEST_F(WorkspaceLibraryTest, OpenFileChangesReachTheOwnerAndRescanAtOnceWithoutDelay)
{
    auto c = configuration();
    // Without a delay the rescan follows the notice with no need to advance the clock.
    c.rescanDelay = 0;
    library = make(c);
    library->openFolder(root);
    ASSERT_TRUE(pumpUntil([this] { return !snapshots.empty(); }));
    const auto file = library->snapshot()->filesByID.at("top.md");
    library->observeOpenFile(file);
    EXPECT_EQ(watchedURL, file.url);

    const int before = scanCalls;
    fileChanged();
    ASSERT_TRUE(pumpUntil([&] { return scanCalls == before + 1; }));
    EXPECT_EQ(changedFiles, std::vector<std::string>{"top.md"});

    library->observeOpenFile(std::nullopt);
    EXPECT_TRUE(watchStopped);
    // After the file is closed the late notice still causes a rescan, because something on disk
    // did change, but it no longer reaches the owner.
    fileChanged();  // a notice that was already on its way
    ASSERT_TRUE(pumpUntil([&] { return scanCalls == before + 2; }));
    EXPECT_EQ(changedFiles.size(), 1u);
}

}  // namespace
}  // namespace sorvane::workspace
