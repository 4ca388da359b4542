/*
 * Checks that folder watchers report new and removed entries, that changes close together give one
 * reload, and that the watches follow the folders a project tree wants. Events come from the
 * kernel through the GLib main context, while the debounce runs on a manual clock. A test
 * therefore changes the disk, pumps until the event is counted, and then advances the clock. Some
 * tests read /proc, so that they compare with what the kernel really watches.
 */
#include "panels/navigator/ProjectTree.h"
#include "panels/navigator/ProjectWatchers.h"
#include "platform/concurrency/ManualClock.h"

#include <gtest/gtest.h>
#include <glib.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <set>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace sorvane::panels {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct TempFolder {
    fs::path path;
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "watch-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempFolder() { fs::remove_all(path); }
};

// Runs the default main context until `done` holds; false after a generous
// limit (the event never came).
bool pumpUntil(const std::function<bool()>& done)
{
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        // FALSE makes the call return at once when nothing is ready, so the time limit is still
        // checked if no event ever comes.
        g_main_context_iteration(nullptr, FALSE);
    }
    return true;
}

// The order of the members matters: the watcher is built from the folder and the clock, and is
// destroyed before them. Its callback holds this, so the object must not be moved or copied.
struct Watched {
    TempFolder folder;
    concurrency::ManualClock clock;
    int reloads = 0;
    DirectoryWatcher watcher{folder.path, clock, [this] { ++reloads; }};
};

TEST(DirectoryWatcher, NewFileGivesOneReloadOnceTheDebouncePassed)
{
    Watched w;
    // Without a descriptor no event can come, so the test stops here instead of waiting out the
    // ten seconds.
    ASSERT_GE(w.watcher.fileDescriptor(), 0);
    std::ofstream(w.folder.path / "new.md") << "x";
    // The timer must be pending before the clock moves; time advanced earlier would not count
    // towards the debounce.
    ASSERT_TRUE(pumpUntil([&] { return w.clock.pendingTimers() == 1; }));
    // One millisecond short of the 150 ms debounce, so the next step of 1 ms is the one that fires
    // it.
    w.clock.advance(149ms);
    EXPECT_EQ(w.reloads, 0);
    w.clock.advance(1ms);
    EXPECT_EQ(w.reloads, 1);
    w.clock.advance(1s);
    EXPECT_EQ(w.reloads, 1);
}

TEST(DirectoryWatcher, TenChangesWithinTheDebounceGiveOneReload)
{
    Watched w;
    for (int i = 0; i < 10; ++i) {
        std::ofstream(w.folder.path / ("f" + std::to_string(i) + ".md")) << "x";
        // Read after the write but before the pump: the event is counted when the main context
        // runs, so it still raises this number.
        const std::size_t seen = w.watcher.eventsSeen();
        ASSERT_TRUE(pumpUntil([&] { return w.watcher.eventsSeen() > seen; }));
        // Each step is shorter than the debounce, so the next change starts the wait again. The
        // ten steps add up to 1000 ms without a reload; a wait counted from the first change would
        // have ended at 150 ms.
        w.clock.advance(100ms);
    }
    EXPECT_EQ(w.reloads, 0);
    w.clock.advance(150ms);
    EXPECT_EQ(w.reloads, 1);
}

TEST(DirectoryWatcher, InPlaceEditIsNotReported)
{
    Watched w;
    const fs::path file = w.folder.path / "doc.md";
    std::ofstream(file) << "one";
    // Making the file and writing its first text count as one event, so the exact number can be
    // compared here and below.
    ASSERT_TRUE(pumpUntil([&] { return w.watcher.eventsSeen() == 1; }));
    w.clock.advance(1s);
    ASSERT_EQ(w.reloads, 1);

    std::ofstream(file, std::ios::app) << " two";
    // An entry change after the edit: once it is seen, so would the edit be.
    fs::create_directory(w.folder.path / "marker");
    ASSERT_TRUE(pumpUntil([&] { return w.watcher.eventsSeen() == 2; }));
    // One more turn of the context, so that an event of the edit still waiting would be counted
    // too.
    g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(w.watcher.eventsSeen(), 2u);
}

// The inotify instances this process holds.
int inotifyInstances()
{
    int count = 0;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // With the error code, a link that cannot be read gives an empty path and is passed over
        // instead of throwing.
        if (fs::read_symlink(fd.path(), error).string() == "anon_inode:inotify") ++count;
    }
    return count;
}

// A user may hold only 128 inotify instances on many systems; a project tree
// watches every listed folder and must not use them up for everyone else.
TEST(DirectoryWatcher, ManyFoldersShareOneInotifyInstance)
{
    TempFolder root;
    concurrency::ManualClock clock;
    const int before = inotifyInstances();
    std::vector<std::unique_ptr<DirectoryWatcher>> watchers;
    for (int i = 0; i < 300; ++i) {
        const fs::path folder = root.path / ("f" + std::to_string(i));
        fs::create_directory(folder);
        watchers.push_back(std::make_unique<DirectoryWatcher>(folder, clock, [] {}));
        ASSERT_GE(watchers.back()->fileDescriptor(), 0) << i;
    }
    // At most one more, not exactly one: an earlier test may have left the shared instance open,
    // and then none is added.
    EXPECT_LE(inotifyInstances(), before + 1);

    std::ofstream(root.path / "f299" / "new.md") << "x";
    EXPECT_TRUE(pumpUntil([&] { return watchers.back()->eventsSeen() == 1; }));
    // One instance carries the events of all 300 folders, so each must still be handed to the
    // watcher of its own folder.
    EXPECT_EQ(watchers.front()->eventsSeen(), 0u);
}

// Watchers share a folder's watch (two windows on one project); each is told
// on its own, and one that stops leaves the other watching.
TEST(DirectoryWatcher, WatchersOfOneFolderStopApart)
{
    TempFolder root;
    concurrency::ManualClock clock;
    int firstReloads = 0, secondReloads = 0;
    // Held by pointer so that it can end in the middle of the test while the second watcher lives
    // on.
    auto first = std::make_unique<DirectoryWatcher>(root.path, clock, [&] { ++firstReloads; });
    DirectoryWatcher second(root.path, clock, [&] { ++secondReloads; });

    std::ofstream(root.path / "one.md") << "x";
    ASSERT_TRUE(pumpUntil([&] { return first->eventsSeen() == 1 && second.eventsSeen() == 1; }));
    clock.advance(1s);
    EXPECT_EQ(firstReloads, 1);
    EXPECT_EQ(secondReloads, 1);

    first.reset();
    std::ofstream(root.path / "two.md") << "x";
    ASSERT_TRUE(pumpUntil([&] { return second.eventsSeen() == 2; })) << "the other watcher's stop ended the watch";
    clock.advance(1s);
    EXPECT_EQ(secondReloads, 2);
}

// A deleted folder's watch ends; the kernel may give its number to the next
// folder watched, whose events must not reach the old watcher.
TEST(DirectoryWatcher, AWatchEndedByADeleteHearsNothingOfTheNextFolder)
{
    TempFolder root;
    concurrency::ManualClock clock;
    const fs::path gone = root.path / "gone";
    fs::create_directory(gone);
    DirectoryWatcher old(gone, clock, [] {});
    fs::remove(gone);
    ASSERT_TRUE(pumpUntil([&] { return old.lostFolder(); }));
    // Taken once the loss was noticed, so the events of the deletion itself are already in the
    // number and only later ones could raise it.
    const std::size_t seen = old.eventsSeen();

    const fs::path next = root.path / "next";
    fs::create_directory(next);
    DirectoryWatcher now(next, clock, [] {});
    std::ofstream(next / "new.md") << "x";
    ASSERT_TRUE(pumpUntil([&] { return now.eventsSeen() == 1; }));
    EXPECT_EQ(old.eventsSeen(), seen);
    old.stop();
    std::ofstream(next / "again.md") << "x";
    EXPECT_TRUE(pumpUntil([&] { return now.eventsSeen() == 2; })) << "stopping the ended watcher ended the new watch";
}

// The inode numbers that this process's inotify descriptors watch, from
// /proc/self/fdinfo.
std::multiset<unsigned long> watchedInodes()
{
    // A multiset, so that a folder watched twice shows up as a difference instead of merging into
    // one entry.
    std::multiset<unsigned long> out;
    for (const auto& fd : fs::directory_iterator("/proc/self/fdinfo")) {
        std::ifstream in(fd.path());
        std::string line;
        while (std::getline(in, line)) {
            if (!line.starts_with("inotify wd:")) continue;
            // The kernel writes the inode in hexadecimal, hence base 16. The offset 5 is the
            // length of " ino:", and stoul stops at the space after the number: " ino:1a sdev:"
            // gives 26.
            const std::size_t at = line.find(" ino:");
            if (at != std::string::npos) out.insert(std::stoul(line.substr(at + 5), nullptr, 16));
        }
    }
    return out;
}

unsigned long inode(const fs::path& path)
{
    // Zeroed first, so a path that stat fails on gives 0 and not a random number.
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_ino;
}

TEST(ProjectWatchers, AfterANewRootTheWatchesEqualTheWantedSet)
{
    TempFolder first, second;
    fs::create_directories(first.path / "a" / "deep");
    fs::create_directory(first.path / "b");
    fs::create_directory(second.path / "c");
    // Watches that exist before this test stay in the baseline; each expected set is this one plus
    // the folders the test adds.
    const std::multiset<unsigned long> before = watchedInodes();

    concurrency::ManualClock clock;
    ProjectWatchers watchers(clock, [] {});
    ProjectTree tree;
    tree.setRoot(first.path);
    // Listing the root makes a and b known to the tree. They are wanted from then on, before they
    // are listed themselves.
    tree.root()->children();
    watchers.sync(tree.wantedFolders());
    std::multiset<unsigned long> expected = before;
    for (const auto& p : {first.path, first.path / "a", first.path / "b"}) expected.insert(inode(p));
    EXPECT_EQ(watchedInodes(), expected) << "listed folders are watched, a/deep is not listed yet";

    // The new root is not listed, so the tree does not know c yet and wants the root alone. The
    // sync has to drop three watches and add one.
    tree.setRoot(second.path);
    watchers.sync(tree.wantedFolders());
    expected = before;
    expected.insert(inode(second.path));
    EXPECT_EQ(watchedInodes(), expected);

    watchers.stopAll();
    EXPECT_EQ(watchedInodes(), before);
}

TEST(ProjectWatchers, AFolderRemovedAndMadeAgainBetweenSyncsIsWatchedAgain)
{
    TempFolder root;
    const fs::path folder = root.path / "a";
    fs::create_directory(folder);
    const std::multiset<unsigned long> before = watchedInodes();

    concurrency::ManualClock clock;
    ProjectWatchers watchers(clock, [] {});
    ProjectTree tree;
    tree.setRoot(root.path);
    tree.root()->children();
    watchers.sync(tree.wantedFolders());
    // The key is built from the tree's own root path, the spelling that the wanted set uses. The
    // reference holds only until the next sync, which may replace the watcher.
    const DirectoryWatcher& old = *watchers.watchers().at(tree.root()->entry.path / "a");

    // Gone and back within one burst, as a branch switch does it: the tree
    // still holds a folder of that name, but it is another folder.
    fs::remove(folder);
    fs::create_directory(folder);
    // The old watcher has to hear of the removal before the sync, or the sync would see a watcher
    // for a path that is still wanted.
    ASSERT_TRUE(pumpUntil([&] { return old.eventsSeen() > 0; }));
    clock.advance(1s);
    // Without this the root would keep its earlier listing, and children() would not look at the
    // disk again.
    tree.invalidateLoadedChildren();
    tree.root()->children();
    watchers.sync(tree.wantedFolders());

    std::multiset<unsigned long> expected = before;
    // The inode of a is read after the folder was made again, so it names the new folder.
    for (const auto& p : {root.path, folder}) expected.insert(inode(p));
    EXPECT_EQ(watchedInodes(), expected);

    // Looked up anew, because the earlier reference may point to a watcher that the sync has
    // destroyed.
    const DirectoryWatcher& now = *watchers.watchers().at(tree.root()->entry.path / "a");
    const std::size_t seen = now.eventsSeen();
    std::ofstream(folder / "new.md") << "x";
    EXPECT_TRUE(pumpUntil([&] { return now.eventsSeen() > seen; })) << "a file made in the new folder goes unnoticed";
}

}  // namespace
}  // namespace sorvane::panels
