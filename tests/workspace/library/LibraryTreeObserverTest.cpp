/*
 * Drives a LibraryTreeObserver with real inotify events from a temporary tree, while time is moved
 * by hand through ManualMainLoop. A test starts the observer, changes the tree, waits until the
 * events have been read, and only then advances the clock by the latency and checks how many
 * notices came. That order matters: a clock moved before the events are in would have no timer to
 * fire. The wait is either waitForGathering, which sees the timer, or a marker through
 * ObserverReadLog, which shows that everything before it has been read. Parameterised suites
 * repeat this for plain changes, replaced roots, linked roots and folders that vanish.
 */
#include "workspace/library/LibraryTreeObserver.h"
#include "workspace/library/detail/InotifyWatchHook.h"

#include "ObserverReadLog.h"
#include "platform/concurrency/ManualMainLoop.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>

#include <cerrno>
#include <fstream>

namespace sorvane::workspace {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The tree has one ordinary subfolder, "notes", next to a skipped and a hidden one. A fresh
// observer on "outer/lib" therefore counts two watched folders, the number from which the tests
// work.
class TreeObserverTest : public ::testing::Test {
protected:
    TreeObserverTest()
    {
        dir.write("outer/lib/notes/a.md", "a");
        dir.write("outer/lib/top.md", "t");
        dir.write("outer/lib/node_modules/pkg/readme.md", "r");
        std::filesystem::create_directories(dir / "outer/lib/.hidden");
    }

    // The callbacks only record, so that tests can check counts and messages afterwards. A second
    // call builds the new observer before the old one is destroyed, so a test that restarts should
    // stop the old one first.
    void start(const fs::path& root)
    {
        observer = std::make_unique<LibraryTreeObserver>(
            main, root, 0.3, [this] { ++calls; }, [this](const std::string& message) { problems.push_back(message); });
    }

    // The observer has taken a change and its gathering timer runs.
    bool waitForGathering()
    {
        // Exactly one timer is expected, so this works only while nothing else uses the manual
        // clock.
        return main.runUntil([this] { return main.clock().pendingTimers() == 1; });
    }

    // The marker goes into the library's root and needs that folder to be watched. Tests that move
    // or replace the root put it in the parent folder instead.
    void readUpToAMarker() { readLog.readUpToAMarker(dir / "outer/lib"); }

    // The temporary stream is closed at the end of the statement, so the write and close events
    // are queued before the test goes on.
    static void writeFile(const fs::path& path, const char* text) { std::ofstream(path) << text; }

    // Equals the 0.3 seconds that start() passes to the observer; the two must change together.
    static constexpr auto kLatency = 300ms;

    // Members are destroyed in reverse order, so the observer goes before the main loop it uses
    // and the tree it watches.
    test::TempDir dir{"tree-observer"};
    test::ObserverReadLog readLog;
    concurrency::ManualMainLoop main;
    std::unique_ptr<LibraryTreeObserver> observer;
    int calls = 0;
    std::vector<std::string> problems;
};

struct ChangeCase {
    const char* name;
    // Runs after the observer has started and gets the root's path as it was then.
    std::function<void(const fs::path& root)> change;
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

// Takes WithParamInterface and not TestWithParam, because the fixture already derives from
// ::testing::Test.
class TreeChangeTest : public TreeObserverTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(TreeChangeTest, ChangeBelowTheRootGivesANoticeOnceTheLatencyHasPassed)
{
    start(dir / "outer/lib");
    GetParam().change(dir / "outer/lib");
    ASSERT_TRUE(waitForGathering());
    // One millisecond short of the latency there must be no notice yet; the last millisecond
    // brings it.
    main.advance(kLatency - 1ms);
    EXPECT_EQ(calls, 0);
    main.advance(1ms);
    // One change can give several events, and no marker makes sure that all were read before the
    // clock moved, so more than one notice is allowed.
    EXPECT_GE(calls, 1);
    EXPECT_TRUE(problems.empty());
}

// Does the same as the fixture's writeFile, which is protected and out of reach for the lambdas in
// the case tables.
void writeText(const fs::path& path, const char* text) { std::ofstream(path) << text; }

// The last three cases take the root itself away. MoveAncestor renames "outer": the root's own
// name and contents stay as they are, yet its old path leads nowhere.
INSTANTIATE_TEST_SUITE_P(
    Changes, TreeChangeTest,
    ::testing::Values(ChangeCase{"CreateNested", [](const fs::path& r) { writeText(r / "notes/b.md", "b"); }},
                      ChangeCase{"Edit", [](const fs::path& r) { std::ofstream(r / "top.md", std::ios::app) << "x"; }},
                      ChangeCase{"Rename", [](const fs::path& r) { fs::rename(r / "notes/a.md", r / "notes/c.md"); }},
                      ChangeCase{"Delete", [](const fs::path& r) { fs::remove(r / "top.md"); }},
                      ChangeCase{"RenameRoot", [](const fs::path& r) { fs::rename(r, r.parent_path() / "moved"); }},
                      ChangeCase{"DeleteRoot", [](const fs::path& r) { fs::remove_all(r); }},
                      ChangeCase{"MoveAncestor",
                                 [](const fs::path& r) {
                                     fs::rename(r.parent_path(), r.parent_path().parent_path() / "outer-moved");
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TreeObserverTest, FoldersCreatedLaterAreWatchedToo)
{
    start(dir / "outer/lib");
    // "deeper" may be made before "new" has a watch, and then no event tells of it. The observer
    // has to look inside a new folder, which the count of 4 below confirms.
    fs::create_directories(dir / "outer/lib/new/deeper");
    readUpToAMarker();
    main.advance(kLatency);
    ASSERT_EQ(calls, 1);
    EXPECT_EQ(observer->watchedFolderCount(), 4u) << "the root, notes, new and new/deeper";
    // A count alone doesn't show that the innermost watch works, so a write there must bring a
    // second notice.
    writeFile(dir / "outer/lib/new/deeper/fresh.md", "f");
    ASSERT_TRUE(waitForGathering());
    main.advance(kLatency);
    EXPECT_EQ(calls, 2);
}

// A root written with a trailing "/" or "/." names the same folder; its own
// watch must still report changes made directly in it.
TEST_F(TreeObserverTest, RootSpelledWithATrailingSeparatorStillReportsChangesInIt)
{
    for (const char* spelling : {"outer/lib/", "outer/lib/."}) {
        SCOPED_TRACE(spelling);
        // Both spellings share one fixture, so the count starts afresh for each.
        calls = 0;
        start(dir.path() / spelling);
        writeFile(dir / "outer/lib/fresh.md", "f");
        readUpToAMarker();
        main.advance(kLatency);
        EXPECT_EQ(calls, 1);
        // Stopped before the clean-up, so that removing the file gives no notice and the next
        // round can create it anew.
        observer->stop();
        fs::remove(dir / "outer/lib/fresh.md");
    }
}

// "notes-old" sorts between "notes" and "notes/sub", so a move of "notes"
// must still let go of everything below it.
TEST_F(TreeObserverTest, MovedFolderKeepsItsSubfoldersWatchedBesideASiblingOfLikeName)
{
    fs::create_directories(dir / "outer/lib/notes/sub");
    // A hyphen (0x2D) sorts before a slash (0x2F), so in order of path the folders read "notes",
    // "notes-old", "notes/sub", and those below "notes" are not next to it.
    fs::create_directories(dir / "outer/lib/notes-old");
    start(dir / "outer/lib");
    fs::rename(dir / "outer/lib/notes", dir / "outer/lib/archive");
    readUpToAMarker();
    main.advance(kLatency);
    ASSERT_EQ(calls, 1);
    EXPECT_EQ(observer->watchedFolderCount(), 4u) << "the root, archive, archive/sub and notes-old";

    // Folders made anew under the old names need watches of their own and must leave those of
    // "archive" and "archive/sub" alone; the write further down tests the latter.
    fs::create_directories(dir / "outer/lib/notes/sub");
    readUpToAMarker();
    main.advance(kLatency);
    ASSERT_EQ(calls, 2);

    writeFile(dir / "outer/lib/archive/sub/fresh.md", "f");
    readUpToAMarker();
    main.advance(kLatency);
    EXPECT_EQ(calls, 3);
}

// Events lost to a full queue: the observer watches the tree again as it is
// now, and the folders' old names must not take their watches away later.
TEST_F(TreeObserverTest, AfterLostEventsAMovedFolderStaysWatchedWhenItsOldNameComesBack)
{
    // This value remains if the file below can't be opened, since a failed stream leaves the
    // variable untouched.
    std::size_t queueLimit = 16384;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queueLimit;
    // Filling a queue raised far above the default would take a great many files.
    if (queueLimit > 65536) GTEST_SKIP() << "the event queue holds " << queueLimit << " events";
    start(dir / "outer/lib");
    // Once the marker is through, the observer reads nothing more until release(), so the events
    // below pile up in the kernel's queue.
    readLog.hold();
    readUpToAMarker();
    // The starting point for the wait below. With a limit of 16384 the loop writes 8292 files,
    // whose two events each make 16584, enough to overflow the queue.
    const std::size_t readBefore = readLog.readCount();
    // Each hidden file gives a create and a close: more than the queue holds.
    for (std::size_t i = 0; i < queueLimit / 2 + 100; ++i) writeFile(dir / "outer/lib" / (".fill-" + std::to_string(i)), "");
    // The queue is full by now, so the events of this rename are lost as well. The observer can
    // learn of "archive" only by going through the tree again.
    fs::rename(dir / "outer/lib/notes", dir / "outer/lib/archive");
    readLog.release();
    // The full queue is read in one go; only then is there room for a marker.
    readLog.waitForReadCount(readBefore + queueLimit);
    readUpToAMarker();
    main.advance(kLatency);
    ASSERT_EQ(calls, 1) << "the lost events count as a change";

    fs::create_directories(dir / "outer/lib/notes");
    readUpToAMarker();
    main.advance(kLatency);
    ASSERT_EQ(calls, 2);

    // Brings a notice only if "archive" kept its watch when "notes" was made again.
    writeFile(dir / "outer/lib/archive/fresh.md", "f");
    readUpToAMarker();
    main.advance(kLatency);
    EXPECT_EQ(calls, 3);
}

struct ReplacementCase {
    const char* name;
    std::function<void(const fs::path& root)> replace;
};

void PrintTo(const ReplacementCase& c, std::ostream* os) { *os << c.name; }

class RootReplacementTest : public TreeObserverTest, public ::testing::WithParamInterface<ReplacementCase> {};

// A folder that takes the library's place (a fresh clone, a restored backup,
// a tool that swaps in a regenerated folder) is the library from then on: its
// changes must keep coming, and the old folder's must not.
TEST_P(RootReplacementTest, FolderThatTakesTheRootsPlaceIsWatched)
{
    const fs::path root = dir / "outer/lib";
    // Made before the observer starts and beside the root, ready to be moved into its place with a
    // "notes" folder of its own.
    dir.write("outer/fresh/notes/b.md", "b");
    start(root);
    GetParam().replace(root);
    // Markers go beside the root: the folder holding it is the one watched
    // folder that stays in place.
    readLog.readUpToAMarker(dir / "outer");
    main.advance(kLatency);
    // Replacing the root takes several steps, but within one latency they give a single notice.
    ASSERT_EQ(calls, 1);

    writeFile(root / "notes/after.md", "a");
    readLog.readUpToAMarker(dir / "outer");
    main.advance(kLatency);
    EXPECT_EQ(calls, 2) << "a change in the folder now at the root's path went unnoticed";
    // Watches still held on the old folder would raise this count. The parent's watch is not part
    // of it.
    EXPECT_EQ(observer->watchedFolderCount(), 2u) << "the new root and its notes folder";
}

// In the first two cases a complete folder arrives by rename. MovedAsideThenReplaced also leaves
// the old folder alive, and inotify watches follow a folder to its new name, so they must be
// dropped. In the third the root comes back empty and "notes" may be made before the new root is
// watched.
INSTANTIATE_TEST_SUITE_P(
    Replacements, RootReplacementTest,
    ::testing::Values(ReplacementCase{"DeletedThenMadeAgain",
                                      [](const fs::path& r) {
                                          fs::remove_all(r);
                                          fs::rename(r.parent_path() / "fresh", r);
                                      }},
                      ReplacementCase{"MovedAsideThenReplaced",
                                      [](const fs::path& r) {
                                          fs::rename(r, r.parent_path() / "old");
                                          fs::rename(r.parent_path() / "fresh", r);
                                      }},
                      ReplacementCase{"MadeAgainFolderByFolder",
                                      [](const fs::path& r) {
                                          fs::remove_all(r);
                                          fs::remove_all(r.parent_path() / "fresh");
                                          fs::create_directories(r / "notes");
                                      }}),
    [](const auto& info) { return std::string(info.param.name); });

struct LinkCase {
    const char* name;
    std::function<void(const fs::path& link)> change;
    bool pointsAtFresh;  // the link then leads to "fresh", whose changes must be seen
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class LinkedRootTest : public TreeObserverTest, public ::testing::WithParamInterface<LinkCase> {};

// A library opened through a link ("~/Notes" leading to a synced folder) is
// the folder the link leads to now: removing, renaming or repointing the link
// changes the library as much as moving the folder does.
TEST_P(LinkedRootTest, ChangeOfALinkedRootGivesANoticeAndTheNewFolderIsWatched)
{
    const fs::path link = dir / "outer/link";
    dir.write("outer/fresh/notes/b.md", "b");
    // The link lies in "outer" beside its target, so changes to the link are events of "outer" and
    // not of the library folder.
    fs::create_directory_symlink(dir / "outer/lib", link);
    start(link);
    GetParam().change(link);
    readLog.readUpToAMarker(dir / "outer");
    main.advance(kLatency);
    ASSERT_EQ(calls, 1) << "the library's folder changed unnoticed";
    // With the link removed or renamed, nothing is left at the root's path to watch, so the first
    // notice is all there is to check.
    if (!GetParam().pointsAtFresh) return;

    writeFile(dir / "outer/fresh/notes/after.md", "a");
    readLog.readUpToAMarker(dir / "outer");
    main.advance(kLatency);
    EXPECT_EQ(calls, 2) << "a change in the folder the link now leads to went unnoticed";
    // The former target still exists and can still change; the count must stay at 2.
    writeFile(dir / "outer/lib/top.md", "no longer the library");
    readLog.readUpToAMarker(dir / "outer");
    main.advance(kLatency);
    EXPECT_EQ(calls, 2) << "the folder the link led to before is still watched";
}

INSTANTIATE_TEST_SUITE_P(
    Links, LinkedRootTest,
    ::testing::Values(LinkCase{"LinkRemoved", [](const fs::path& l) { fs::remove(l); }, false},
                      LinkCase{"LinkRenamed", [](const fs::path& l) { fs::rename(l, l.parent_path() / "renamed"); },
                               false},
                      LinkCase{"LinkPointedElsewhere",
                               [](const fs::path& l) {
                                   // As "ln -sfn": a new link renamed over the old one.
                                   fs::create_directory_symlink(l.parent_path() / "fresh", l.parent_path() / "next");
                                   // A rename acts on the link itself and replaces the old one in
                                   // a single step, so the path is never missing.
                                   // LinkRemovedAndMadeAgain covers the case with a gap.
                                   fs::rename(l.parent_path() / "next", l);
                               },
                               true},
                      LinkCase{"LinkRemovedAndMadeAgain",
                               [](const fs::path& l) {
                                   fs::remove(l);
                                   fs::create_directory_symlink(l.parent_path() / "fresh", l);
                               },
                               true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TreeObserverTest, SkippedHiddenAndEarlierChangesGiveNoNotice)
{
    // inotify reports only what happens after a watch is added, so this file must not count as a
    // change.
    writeFile(dir / "outer/lib/before.md", "made before the observer");
    start(dir / "outer/lib");
    writeFile(dir / "outer/lib/node_modules/pkg/other.md", "o");
    writeFile(dir / "outer/lib/.hidden/secret.md", "s");
    writeFile(dir / "outer/lib/.swap", "editor swap file");
    readUpToAMarker();
    // No timer at all is a stronger result than no notice yet: none of the events, nor the marker,
    // set off the gathering.
    EXPECT_EQ(main.clock().pendingTimers(), 0u);
    main.advance(1s);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(observer->watchedFolderCount(), 2u) << "the root and notes only";
}

TEST_F(TreeObserverTest, BurstIsGatheredIntoOneNotice)
{
    start(dir / "outer/lib");
    for (int i = 0; i < 100; ++i) writeFile(dir / "outer/lib/notes" / ("burst-" + std::to_string(i) + ".md"), "x");
    readUpToAMarker();
    main.advance(kLatency);
    EXPECT_EQ(calls, 1);
    // Well past the latency, to show that no second notice trails behind the first.
    main.advance(1s);
    EXPECT_EQ(calls, 1);
}

TEST_F(TreeObserverTest, NoNoticeAfterStopAndStopTwiceIsHarmless)
{
    start(dir / "outer/lib");
    writeFile(dir / "outer/lib/top.md", "changed");
    // The timer must be running when stop() is called, or the test would not show that stopping
    // cancels it.
    ASSERT_TRUE(waitForGathering());
    observer->stop();
    observer->stop();
    EXPECT_FALSE(observer->isRunning());
    EXPECT_EQ(main.clock().pendingTimers(), 0u);
    main.advance(1s);
    EXPECT_EQ(calls, 0);
}

// Global because the hook is a plain function pointer and can carry no state; the test sets it
// back to zero before use.
int watchesAdded = 0;

// Lets two watches through to the kernel and then fails with ENOSPC, the error inotify_add_watch
// gives when the user's limit of watches is reached.
int failAfterTwoWatches(int fd, const char* path, std::uint32_t mask)
{
    if (watchesAdded < 2) {
        ++watchesAdded;
        return ::inotify_add_watch(fd, path, mask);
    }
    errno = ENOSPC;
    return -1;
}

TEST_F(TreeObserverTest, WatchesThatCannotBeAddedAreReported)
{
    // Brings the tree to four folders that want a watch, so two successes can't cover it.
    fs::create_directories(dir / "outer/lib/more/inner");
    watchesAdded = 0;
    detail::setAddWatchFunction(&failAfterTwoWatches);
    start(dir / "outer/lib");
    // Taken out again at once so that no later test meets the failing function. The failure
    // therefore has to happen within start().
    detail::setAddWatchFunction(nullptr);
    ASSERT_TRUE(main.runUntil([&] { return !problems.empty(); }));
    EXPECT_NE(problems[0].find("fs.inotify.max_user_watches"), std::string::npos) << problems[0];
    // Running out of watches is reported, but the observer goes on with those it has.
    EXPECT_TRUE(observer->isRunning());
}

struct VanishedFolderCase {
    const char* name;
    std::function<void(const fs::path& root)> change;
};

void PrintTo(const VanishedFolderCase& c, std::ostream* os) { *os << c.name; }

class VanishedFolderTest : public TreeObserverTest, public ::testing::WithParamInterface<VanishedFolderCase> {};

// A folder that is gone by the time the observer comes to watch it (a tool's
// scratch folder, an unpacked archive moved on) leaves nothing unwatched: its
// parent's watch tells of whatever comes in its place.
TEST_P(VanishedFolderTest, FolderGoneBeforeItIsWatchedIsNoProblem)
{
    const fs::path root = dir / "outer/lib";
    start(root);
    readLog.hold();
    // The observer reads this marker and is then held, so the whole change is done before it sees
    // the first event about "scratch".
    readUpToAMarker();
    GetParam().change(root);
    readLog.release();
    readUpToAMarker();
    main.advance(kLatency);
    EXPECT_GE(calls, 1);
    EXPECT_TRUE(problems.empty()) << problems.front();
    // Whatever now stands at "scratch", a file and a link included, must not be counted as a
    // watched folder.
    EXPECT_EQ(observer->watchedFolderCount(), 2u) << "the root and notes";
}

// In the last two cases the path exists again but is no folder to watch. The link leads to the
// root's parent, so following it would come back to the library itself.
INSTANTIATE_TEST_SUITE_P(
    Vanished, VanishedFolderTest,
    ::testing::Values(VanishedFolderCase{"MadeAndDeleted",
                                         [](const fs::path& r) {
                                             fs::create_directories(r / "scratch/inner");
                                             fs::remove_all(r / "scratch");
                                         }},
                      VanishedFolderCase{"MadeAndMovedOut",
                                         [](const fs::path& r) {
                                             fs::create_directories(r / "scratch/inner");
                                             fs::rename(r / "scratch", r.parent_path() / "scratch");
                                         }},
                      VanishedFolderCase{"ReplacedByAFile",
                                         [](const fs::path& r) {
                                             fs::create_directories(r / "scratch");
                                             fs::remove(r / "scratch");
                                             writeText(r / "scratch", "now a file");
                                         }},
                      VanishedFolderCase{"ReplacedByALink",
                                         [](const fs::path& r) {
                                             fs::create_directories(r / "scratch");
                                             fs::remove(r / "scratch");
                                             fs::create_directory_symlink(r.parent_path(), r / "scratch");
                                         }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TreeObserverTest, RootThatCannotBeWatchedIsReported)
{
    start(dir / "missing");
    // Known as soon as the constructor returns, whereas the message may need the main loop to run
    // first.
    EXPECT_FALSE(observer->isRunning());
    ASSERT_TRUE(main.runUntil([&] { return !problems.empty(); }));
    EXPECT_NE(problems[0].find("missing"), std::string::npos);
}

}  // namespace
}  // namespace sorvane::workspace
