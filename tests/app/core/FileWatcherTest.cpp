/*
 * Tests a watcher that tells its owner about changes, renames and failures of one file. File
 * operations are real and reach the watcher as inotify events through a private GLib context,
 * while the debounce, move resolution and re-arm delays run on a manual clock. A typical test
 * changes a file, calls advance() to deliver the events and move time, then checks the recorded
 * callbacks. The rest covers descriptor use, the sharing of one inotify instance, the problem
 * text, and the rule that decides what became of a vanished file.
 */
#include "app/core/FileWatcher.h"
#include "app/core/FileWatchProblem.h"

#include "platform/concurrency/ManualClock.h"
#include "support/TempDir.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sorvane::app {
namespace {

using namespace std::chrono_literals;
using Clock = concurrency::Clock;

// GIO's trash goes to $XDG_DATA_HOME/Trash, read once per process: point it
// at a private folder before anything asks.
const std::filesystem::path& privateDataHome() {
    // Both are function-local statics, so the folder exists before its path is exported, the
    // export happens once, and the folder lasts until the process ends.
    static const test::TempDir folder("sorvane-watcher-data");
    static const bool exported = ::setenv("XDG_DATA_HOME", folder.path().c_str(), 1) == 0;
    (void)exported;
    return folder.path();
}
// Initialised before main runs, and so before any test can call into GIO. Nothing reads the value.
[[maybe_unused]] const bool dataHomeReady = !privateDataHome().empty();

// Instances the process holds, whoever opened them.
int inotifyInstanceCount() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // The link of an inotify descriptor reads exactly like this. An entry that is gone by the
        // time it is read gives an error and an empty path, and is not counted.
        if (std::filesystem::read_symlink(entry.path(), error) == "anon_inode:inotify") ++count;
    }
    return count;
}

// The count includes the descriptor the directory iterator itself holds, so just the difference
// between two counts means anything.
int openDescriptorCount() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// The stream is a temporary that closes at the end of the statement, so the text is in the file
// when this returns. A missing file is created.
void appendTo(const std::filesystem::path& path, std::string_view text) {
    std::ofstream(path, std::ios::app) << text;
}

// Atomic save the way editors do it: a new file renamed over the old one.
void replaceAtomically(const std::filesystem::path& path, std::string_view text) {
    // Being in the same folder keeps the rename within one file system, which is what makes it
    // atomic.
    const auto temporary = path.parent_path() / ".save.tmp";
    std::ofstream(temporary) << text;
    std::filesystem::rename(temporary, path);
}

class FileWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A context of its own keeps the sources of one test from being run by another.
        context_ = g_main_context_new();
        main_ = std::make_unique<concurrency::GLibMainLoop>(context_);
        document_ = dir_.write("doc.md", "# one\n");
    }
    void TearDown() override {
        // The watcher goes first because it uses the loop. Draining the context then runs whatever
        // its release left queued, and the context itself is released last.
        watcher_.reset();
        deliverEvents();
        main_.reset();
        // The trash folder is shared by the whole process. A doc.md left in it would make GIO
        // choose another name for the next one, and the trash test expects that exact name.
        std::error_code ignored;
        std::filesystem::remove_all(privateDataHome() / "Trash", ignored);
        g_main_context_unref(context_);
    }

    // A started watcher of `path` that counts its changes.
    std::unique_ptr<FileWatcher> countingWatcher(const std::filesystem::path& path, int& changes) {
        // The callback keeps a reference to the caller's counter, which therefore has to outlive
        // the watcher.
        auto watcher = std::make_unique<FileWatcher>(*main_, path, [&changes] { ++changes; }, &clock_);
        watcher->start();
        return watcher;
    }

    // Records the clock time of each change rather than a count, so that tests can measure the
    // delay since the operation.
    void startWatcher() {
        watcher_ = std::make_unique<FileWatcher>(*main_, document_, [this] { changes_.push_back(clock_.now()); },
                                                 &clock_);
        watcher_->start();
        watcher_->setOnRename([this](const std::filesystem::path& url) { renames_.push_back(url); });
        ASSERT_TRUE(watcher_->isWatching());
    }

    // inotify queues an event inside the call that causes it, so once that
    // call has returned, running the context until idle hands it over.
    void deliverEvents() {
        // FALSE means do not block: the loop ends as soon as no source is ready.
        while (g_main_context_iteration(context_, FALSE)) {
        }
    }
    // Events already queued are handled before time moves, so their timers start at the moment of
    // the file operation and not at the end of the step. The hook and the last call deliver what
    // comes up while timers fire.
    void advance(Clock::Duration duration) {
        deliverEvents();
        clock_.advance(duration, [this] { deliverEvents(); });
        deliverEvents();
    }

    test::TempDir dir_;
    std::filesystem::path document_;
    GMainContext* context_ = nullptr;
    std::unique_ptr<concurrency::GLibMainLoop> main_;
    concurrency::ManualClock clock_;
    std::unique_ptr<FileWatcher> watcher_;
    std::vector<Clock::TimePoint> changes_;
    std::vector<std::filesystem::path> renames_;
};

// A save by rename first looks like the loss of the file. Once the resolution delay is over the
// path is found to exist again, and the debounce starts only then, so the two delays add up.
TEST_F(FileWatcherTest, atomicReplaceGivesOneChangeAfterResolutionAndKeepsWatching) {
    startWatcher();
    const auto saved = clock_.now();
    replaceAtomically(document_, "# two\n");
    advance(FileWatcher::kMoveResolutionDelay + FileWatcher::kChangeDebounce - 1ms);
    EXPECT_TRUE(changes_.empty());
    advance(1ms);
    ASSERT_EQ(changes_.size(), 1u);
    EXPECT_EQ(changes_[0] - saved, FileWatcher::kMoveResolutionDelay + FileWatcher::kChangeDebounce);
    advance(1s);
    EXPECT_EQ(changes_.size(), 1u);
    EXPECT_TRUE(renames_.empty());

    // The watch now follows the new file at the same path.
    appendTo(document_, "more\n");
    advance(FileWatcher::kChangeDebounce);
    EXPECT_EQ(changes_.size(), 2u);
}

// A second name for the file (a snapshot made with hard links) keeps the old
// file alive after the save: only its link count changes.
TEST_F(FileWatcherTest, atomicReplaceOfAFileWithAnotherHardLinkIsSeen) {
    std::filesystem::create_hard_link(document_, dir_ / "snapshot.md");
    // Started after the link is made, because adding a link changes the file's attributes and
    // would itself cause an event.
    startWatcher();
    replaceAtomically(document_, "# two\n");
    advance(FileWatcher::kMoveResolutionDelay + FileWatcher::kChangeDebounce);
    EXPECT_EQ(changes_.size(), 1u);
    EXPECT_TRUE(renames_.empty());

    appendTo(document_, "more\n");
    advance(FileWatcher::kChangeDebounce);
    EXPECT_EQ(changes_.size(), 2u);
    // This name still leads to the old file, so a write here would be heard if the old watch had
    // been left in place.
    appendTo(dir_ / "snapshot.md", "old file\n");
    advance(1s);
    EXPECT_EQ(changes_.size(), 2u) << "the old file is no longer watched";
}

// Each append restarts the debounce, so ten of them at 10ms intervals give one callback, timed
// from the last.
TEST_F(FileWatcherTest, quickAppendsGiveOneChangeAfterTheLast) {
    startWatcher();
    Clock::TimePoint last;
    for (int i = 0; i < 10; ++i) {
        appendTo(document_, "line\n");
        last = clock_.now();
        advance(10ms);
    }
    // The loop has already spent 10ms since the last append, so this stops 1ms short of the
    // debounce and the next step reaches it exactly.
    advance(FileWatcher::kChangeDebounce - 11ms);
    EXPECT_TRUE(changes_.empty());
    advance(1ms);
    ASSERT_EQ(changes_.size(), 1u);
    EXPECT_EQ(changes_[0] - last, FileWatcher::kChangeDebounce);
    advance(1s);
    EXPECT_EQ(changes_.size(), 1u);
}

TEST_F(FileWatcherTest, truncationCountsAsAChange) {
    startWatcher();
    std::filesystem::resize_file(document_, 0);
    advance(FileWatcher::kChangeDebounce - 1ms);
    EXPECT_TRUE(changes_.empty());
    advance(1ms);
    EXPECT_EQ(changes_.size(), 1u);
}

TEST_F(FileWatcherTest, renameIsFollowedWithoutAChange) {
    startWatcher();
    const auto moved = dir_ / "renamed.md";
    std::filesystem::rename(document_, moved);
    advance(FileWatcher::kMoveResolutionDelay - 1ms);
    EXPECT_TRUE(renames_.empty());
    advance(1ms);
    EXPECT_EQ(renames_, std::vector<std::filesystem::path>{moved});
    advance(1s);
    EXPECT_EQ(renames_.size(), 1u);
    EXPECT_TRUE(changes_.empty());
    // After reporting the new place the watcher is no longer active and keeps its old url.
    // Watching the file there is up to the owner.
    EXPECT_FALSE(watcher_->isWatching());
    EXPECT_EQ(watcher_->url(), document_);
}

TEST_F(FileWatcherTest, moveToTheTrashIsFollowedIntoTheTrash) {
    const auto dataHome = dir_ / "data";
    // Created before the watcher starts, so that the rename is the one operation it can react to.
    std::filesystem::create_directories(dataHome / "Trash/files");
    startWatcher();
    // Where the desktop's trash (GIO) moves a file of the home volume to.
    const auto trashed = dataHome / "Trash/files/doc.md";
    std::filesystem::rename(document_, trashed);
    advance(FileWatcher::kMoveResolutionDelay);
    EXPECT_EQ(renames_, std::vector<std::filesystem::path>{trashed});
    advance(1s);
    EXPECT_TRUE(changes_.empty());
}

TEST_F(FileWatcherTest, gioTrashIsFollowedIntoTheTrash) {
    startWatcher();
    GFile* file = g_file_new_for_path(document_.c_str());
    GError* error = nullptr;
    const bool trashed = g_file_trash(file, nullptr, &error);
    g_object_unref(file);
    if (!trashed) {
        // The message belongs to the error, so it is copied before the error is freed.
        const std::string reason = error ? error->message : "unknown";
        g_clear_error(&error);
        GTEST_SKIP() << "no trash here: " << reason;
    }
    advance(FileWatcher::kMoveResolutionDelay);
    // Fatal, because the next checks read the first entry.
    ASSERT_EQ(renames_.size(), 1u);
    EXPECT_EQ(renames_[0].filename(), "doc.md");
    EXPECT_EQ(renames_[0].parent_path(), privateDataHome() / "Trash/files");
    advance(1s);
    EXPECT_TRUE(changes_.empty());
}

TEST_F(FileWatcherTest, deletionGivesNoCallbackAndTheWatcherStaysSilent) {
    startWatcher();
    std::filesystem::remove(document_);
    // Two stages pass here: the resolution finds nothing at the path, then one re-arm attempt also
    // fails. No timer may remain after that.
    advance(FileWatcher::kMoveResolutionDelay + FileWatcher::kRearmDelay);
    EXPECT_TRUE(changes_.empty());
    EXPECT_TRUE(renames_.empty());
    EXPECT_FALSE(watcher_->isWatching());
    EXPECT_EQ(clock_.pendingTimers(), 0u);

    // The one re-arm attempt is over: a new file at the path is not seen.
    dir_.write("doc.md", "new");
    appendTo(document_, "more");
    advance(1s);
    EXPECT_TRUE(changes_.empty());
}

// The file is back at 50ms, before the resolution looks, so the outcome matches an atomic save:
// one change after both delays, counted from the removal.
TEST_F(FileWatcherTest, fileBackBeforeResolutionReloads) {
    startWatcher();
    std::filesystem::remove(document_);
    advance(50ms);
    dir_.write("doc.md", "back");
    advance(FileWatcher::kMoveResolutionDelay - 50ms + FileWatcher::kChangeDebounce);
    EXPECT_EQ(changes_.size(), 1u);
    EXPECT_TRUE(watcher_->isWatching());
    advance(1s);
    EXPECT_EQ(changes_.size(), 1u);
}

TEST_F(FileWatcherTest, missingFileStaysSilent) {
    document_ = dir_ / "missing.md";
    // Taken before the watcher exists, so a failed start must give back any descriptor it opened
    // on the way.
    const int before = openDescriptorCount();
    FileWatcher watcher(*main_, document_, [this] { changes_.push_back(clock_.now()); }, &clock_);
    watcher.start();
    EXPECT_FALSE(watcher.isWatching());
    EXPECT_EQ(watcher.fileDescriptor(), -1);
    EXPECT_EQ(openDescriptorCount(), before);
}

// A file that opens but cannot be watched (at the system's watch limit, or
// unreadable, as here) tells the owner that its changes will go unnoticed,
// instead of falling silent: when the watcher starts, and when an atomic save
// put such a file in the old one's place, where the owner may drop the
// watcher from the handler. Root may watch anything, so each case runs in a
// child that has given up root.
class FileWatcherProblemTest : public FileWatcherTest, public ::testing::WithParamInterface<bool> {
protected:
    // The outcome code of the case; 0 when it went as it should.
    int runCase(bool afterAtomicSave) {
        // Must come before root is given up, since afterwards the process may no longer own the
        // file and could not change its mode.
        if (!afterAtomicSave) ::chmod(document_.c_str(), 0);
        // The group is changed first, because without root the process has no right to change it
        // any more. A process that is not root skips both calls.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 10;
        std::vector<std::string> problems;
        auto watcher = std::make_unique<FileWatcher>(*main_, document_, [this] { changes_.push_back(clock_.now()); },
                                                     &clock_);
        // The message is stored before the drop, since the reset may destroy this handler and
        // whatever the reference points to.
        watcher->setOnProblem([&](const std::string& message) {
            problems.push_back(message);
            if (afterAtomicSave) watcher.reset();
        });
        watcher->start();
        if (afterAtomicSave) {
            if (!watcher->isWatching()) return 11;
            // Created after root was given up, so the process owns it like an ordinary user and
            // mode 0 really does keep it from being opened.
            const auto temporary = dir_ / ".save.tmp";
            std::ofstream(temporary) << "# saved\n";
            ::chmod(temporary.c_str(), 0);
            std::filesystem::rename(temporary, document_);
            advance(FileWatcher::kMoveResolutionDelay + FileWatcher::kChangeDebounce);
            // The handler empties this same pointer, so a null here shows that it ran and that the
            // drop went through.
            if (watcher) return 14;
            if (!changes_.empty()) return 15;
        } else if (watcher->isWatching() || watcher->fileDescriptor() != -1) {
            return 11;
        }
        if (problems.size() != 1) return 12;
        if (problems[0].find("doc.md") == std::string::npos) return 13;
        return 0;
    }
};

TEST_P(FileWatcherProblemTest, aFileThatCannotBeWatchedIsReported) {
    // The child may run as another user and still has to create and rename files here.
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0777), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must not return into the test framework or run destructors, which would remove the
    // folder under the parent. Its result travels back as the exit code.
    if (child == 0) ::_exit(runCase(GetParam()));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    // 10: root could not be given up; 11: watching as it should not, or not
    // as it should; 12: not told exactly once; 13: the text does not name the
    // file; 14: the owner's drop did not happen; 15: told of a change after
    // the owner dropped the watcher.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, FileWatcherProblemTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "afterAtomicSave" : "atStart"); });

TEST(FileWatchProblem, NamesTheFileAndTheLimitReached) {
    struct Case {
        int error;
        const char* expected;
    };
    // The two inotify limits are reported by the name of the setting to raise, other errors by the
    // system's own text.
    for (const Case& c : {Case{ENOSPC, "fs.inotify.max_user_watches"}, Case{EMFILE, "fs.inotify.max_user_instances"},
                          Case{EACCES, std::strerror(EACCES)}}) {
        // The message quotes the file name without its folder, and a name outside ASCII must come
        // through unchanged.
        const std::string text = fileWatchProblemText("/notes/计划.md", c.error);
        EXPECT_NE(text.find("Changes to “计划.md” on disk will not be noticed"), std::string::npos) << text;
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
    }
}

// Stop must leave nothing behind whatever the watcher was doing.
enum class StopPoint { watching, changePending, resolving, rearming };

std::string stopPointName(StopPoint point) {
    switch (point) {
    case StopPoint::watching: return "watching";
    case StopPoint::changePending: return "changePending";
    case StopPoint::resolving: return "resolving";
    case StopPoint::rearming: return "rearming";
    }
    // Reached just for a value outside the enumeration. Having no default case lets a compiler
    // warn when a new stop point is not handled above.
    return "unknown";
}

class FileWatcherStopTest : public FileWatcherTest, public ::testing::WithParamInterface<StopPoint> {};

TEST_P(FileWatcherStopTest, stopLeavesNoDescriptorAndNoCallback) {
    const int before = openDescriptorCount();
    startWatcher();
    // Shows that the count does react to a watcher, without which the later comparison with the
    // start value would prove nothing.
    EXPECT_GT(openDescriptorCount(), before);
    switch (GetParam()) {
    case StopPoint::watching:
        break;
    case StopPoint::changePending:
        appendTo(document_, "x");
        // Shorter than the debounce, so the event has arrived while its timer is still running.
        advance(20ms);
        ASSERT_EQ(clock_.pendingTimers(), 1u) << "the debounce is running";
        break;
    case StopPoint::resolving:
        std::filesystem::rename(document_, dir_ / "elsewhere.md");
        advance(20ms);
        ASSERT_EQ(clock_.pendingTimers(), 1u) << "the resolution is pending";
        break;
    case StopPoint::rearming:
        std::filesystem::remove(document_);
        // The resolution has passed and found no file, so the watcher is 10ms into its wait for
        // the single re-arm attempt.
        advance(FileWatcher::kMoveResolutionDelay + 10ms);
        ASSERT_EQ(clock_.pendingTimers(), 1u) << "the re-arm is pending";
        dir_.write("doc.md", "back");  // would be picked up by the re-arm
        break;
    }
    watcher_->stop();
    EXPECT_EQ(clock_.pendingTimers(), 0u);
    EXPECT_EQ(openDescriptorCount(), before);
    // Where the file was moved away this creates it anew. In each case a watch or timer that
    // survived the stop would now lead to a callback.
    appendTo(document_, "y");
    advance(1s);
    EXPECT_TRUE(changes_.empty());
    EXPECT_TRUE(renames_.empty());
    EXPECT_FALSE(watcher_->isWatching());
    EXPECT_EQ(openDescriptorCount(), before);
}

TEST_F(FileWatcherTest, releaseRightAfterStopClosesEverything) {
    const int before = openDescriptorCount();
    startWatcher();
    appendTo(document_, "x");
    advance(20ms);
    watcher_->stop();
    // No loop iteration lies between stop and release, so cleanup that is still queued must not
    // depend on the watcher being alive.
    watcher_.reset();
    advance(1s);
    EXPECT_TRUE(changes_.empty());
    EXPECT_EQ(clock_.pendingTimers(), 0u);
    EXPECT_EQ(openDescriptorCount(), before);
}

INSTANTIATE_TEST_SUITE_P(Points, FileWatcherStopTest,
                         ::testing::Values(StopPoint::watching, StopPoint::changePending, StopPoint::resolving,
                                           StopPoint::rearming),
                         [](const auto& info) { return stopPointName(info.param); });

TEST_F(FileWatcherTest, ownerMayDropTheWatcherFromItsCallback) {
    const int before = openDescriptorCount();
    watcher_ = std::make_unique<FileWatcher>(*main_, document_, [] {}, &clock_);
    watcher_->start();
    // The watcher is destroyed while its own callback is running, so it must not touch its members
    // once the call returns. The url is recorded first because it may go away with the watcher.
    watcher_->setOnRename([this](const std::filesystem::path& url) {
        renames_.push_back(url);
        watcher_->stop();
        watcher_.reset();
    });
    std::filesystem::rename(document_, dir_ / "b.md");
    advance(FileWatcher::kMoveResolutionDelay);
    EXPECT_EQ(renames_.size(), 1u);
    EXPECT_EQ(openDescriptorCount(), before);
}

// A user may hold only a few inotify instances (often 128) for all their
// programs: the watchers of one loop share one.
TEST_F(FileWatcherTest, manyWatchersOnOneLoopShareOneInstanceAndEachHearsItsOwnFile) {
    // Well above the usual limit of 128 instances, so one instance per watcher would typically
    // fail before the loop ends.
    constexpr int kWatchers = 300;
    const int instancesBefore = inotifyInstanceCount();
    std::vector<std::filesystem::path> files;
    // Sized up front, because each callback holds a reference to its element and growing the
    // vector would move them.
    std::vector<int> changes(kWatchers, 0);
    std::vector<std::unique_ptr<FileWatcher>> watchers;
    for (int i = 0; i < kWatchers; ++i) {
        files.push_back(dir_.write("doc" + std::to_string(i) + ".md", "# text\n"));
        watchers.push_back(countingWatcher(files.back(), changes[i]));
        ASSERT_TRUE(watchers.back()->isWatching()) << "watcher " << i;
    }
    EXPECT_LE(inotifyInstanceCount() - instancesBefore, 1);

    // Only files with an even index are changed. The odd ones must stay at 0, which shows that
    // events of the shared instance go to the right watcher.
    for (int i = 0; i < kWatchers; i += 2) appendTo(files[i], "more\n");
    advance(FileWatcher::kChangeDebounce);
    for (int i = 0; i < kWatchers; ++i) EXPECT_EQ(changes[i], i % 2 == 0 ? 1 : 0) << "watcher " << i;

    watchers.clear();
    EXPECT_EQ(inotifyInstanceCount(), instancesBefore) << "the last watcher closes the instance";
}

// Within one inotify instance, adding the same file again returns the same watch descriptor. A
// shared path or a hard link therefore puts two watchers on one kernel watch, while two files in
// one folder have separate ones.
enum class SecondFile { samePath, hardLink, sameFolder };

struct SharingCase {
    const char* name;
    SecondFile second;
    bool atomicSave;  // else an append
};

class FileWatcherSharingTest : public FileWatcherTest, public ::testing::WithParamInterface<SharingCase> {};

// Two watchers of one file, or of one folder, are told apart from each other.
TEST_P(FileWatcherSharingTest, bothHearAndOneStoppingDoesNotSilenceTheOther) {
    const SharingCase& c = GetParam();
    std::filesystem::path other = document_;
    if (c.second == SecondFile::hardLink) {
        other = dir_ / "link.md";
        std::filesystem::create_hard_link(document_, other);
    } else if (c.second == SecondFile::sameFolder) {
        other = dir_.write("other.md", "# other\n");
    }
    int firstChanges = 0;
    int secondChanges = 0;
    auto first = countingWatcher(document_, firstChanges);
    auto second = countingWatcher(other, secondChanges);
    ASSERT_TRUE(first->isWatching());
    ASSERT_TRUE(second->isWatching());

    const auto change = [&](const std::filesystem::path& path) {
        if (c.atomicSave) replaceAtomically(path, "# saved\n");
        else appendTo(path, "more\n");
    };
    change(document_);
    // With the same path or a hard link the first change already reaches both watchers, whereas a
    // neighbour in the folder needs a change of its own.
    if (c.second == SecondFile::sameFolder) change(other);
    advance(FileWatcher::kMoveResolutionDelay + FileWatcher::kChangeDebounce);
    EXPECT_EQ(firstChanges, 1);
    EXPECT_EQ(secondChanges, 1);

    // Removing the kernel watch together with the first watcher would silence the second when both
    // rely on it. The append that follows shows that it survives.
    first->stop();
    first.reset();
    appendTo(other, "after\n");
    advance(FileWatcher::kChangeDebounce);
    EXPECT_EQ(secondChanges, 2);
    EXPECT_TRUE(second->isWatching());
}

// An atomic save would leave link.md on the old file, so the hard link is paired with an append,
// which reaches both names.
INSTANTIATE_TEST_SUITE_P(Cases, FileWatcherSharingTest,
                         ::testing::Values(SharingCase{"samePathAppend", SecondFile::samePath, false},
                                           SharingCase{"samePathAtomicSave", SecondFile::samePath, true},
                                           SharingCase{"hardLinkAppend", SecondFile::hardLink, false},
                                           SharingCase{"sameFolderAppend", SecondFile::sameFolder, false},
                                           SharingCase{"sameFolderAtomicSave", SecondFile::sameFolder, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Events of one busy file can fill the queue the watchers share; the kernel
// then drops the rest, and every watcher must look at its file again.
TEST_F(FileWatcherTest, droppedEventsMakeEveryWatcherLookAgain) {
    // Stays 0 if the setting cannot be read, and the test is then skipped.
    int queueLimit = 0;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queueLimit;
    if (queueLimit <= 0 || queueLimit > (1 << 20)) GTEST_SKIP() << "queue limit unknown or too large: " << queueLimit;
    const auto busy = dir_.write("busy.md", "");
    int busyChanges = 0;
    int documentChanges = 0;
    auto busyWatcher = countingWatcher(busy, busyChanges);
    auto documentWatcher = countingWatcher(document_, documentChanges);
    ASSERT_TRUE(busyWatcher->isWatching());
    ASSERT_TRUE(documentWatcher->isWatching());

    // Alternating events are not merged, so each takes a place in the queue.
    const int fd = ::open(busy.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The context is not run inside this loop, so nothing empties the queue. Each round adds two
    // events: a limit of 16384 gives 16385 rounds and 32770 events, far more than fit.
    for (int i = 0; i <= queueLimit; ++i) {
        ASSERT_EQ(::write(fd, "x", 1), 1);
        ASSERT_EQ(::fchmod(fd, i % 2 == 0 ? 0600 : 0644), 0);
    }
    ::close(fd);
    // Its events are lost: only a fresh look shows the file was replaced.
    replaceAtomically(document_, "# saved\n");
    advance(FileWatcher::kMoveResolutionDelay + FileWatcher::kChangeDebounce);
    // The whole burst falls within one debounce, so it counts as a single change despite the
    // thousands of writes.
    EXPECT_EQ(busyChanges, 1);
    EXPECT_EQ(documentChanges, 1);

    appendTo(document_, "more\n");
    advance(FileWatcher::kChangeDebounce);
    EXPECT_EQ(documentChanges, 2) << "the new file at the path is watched";
}

// Describes what is on disk when a lost file is looked into: whether something is back at the old
// path, and where the file is believed to be now.
struct ResolutionCase {
    const char* name;
    bool originalExists;
    const char* currentPath;  // relative to the folder; nullptr = unknown
    bool currentExists;
    FileWatcherMoveResolution::Kind expected;
};

class FileWatcherResolutionTest : public ::testing::TestWithParam<ResolutionCase> {};

// Needs no watcher, loop or clock, since the decision depends on the two paths and on what exists
// on disk.
TEST_P(FileWatcherResolutionTest, decidesInOrder) {
    const ResolutionCase& c = GetParam();
    test::TempDir dir;
    const auto url = dir / "doc.md";
    if (c.originalExists) dir.write("doc.md", "x");
    std::optional<std::filesystem::path> current;
    if (c.currentPath) {
        current = dir / c.currentPath;
        // When currentExists is false the path is still passed on but has no file behind it, as if
        // the file had moved and then been deleted.
        if (c.currentExists && !std::filesystem::exists(*current)) dir.write(c.currentPath, "y");
    }
    const auto outcome = resolveFileWatcherMove(url, current);
    EXPECT_EQ(outcome.kind, c.expected);
    // The other outcomes carry no new place to compare, and every case that expects a rename sets
    // current, so the dereference holds.
    if (c.expected == FileWatcherMoveResolution::Kind::followRename) {
        EXPECT_EQ(outcome.url, *current);
    }
}

using K = FileWatcherMoveResolution::Kind;
// A file back at the original path wins even though moved.md exists too. "./doc.md" is another
// spelling of the original path, so it does not count as a move, and a move whose target is gone
// leaves nothing to follow.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileWatcherResolutionTest,
    ::testing::Values(ResolutionCase{"originalBackWins", true, "moved.md", true, K::reloadOriginal},
                      ResolutionCase{"noKnownPlace", false, nullptr, false, K::unavailable},
                      ResolutionCase{"samePathVanished", false, "./doc.md", false, K::unavailable},
                      ResolutionCase{"movedAndThere", false, "moved.md", true, K::followRename},
                      ResolutionCase{"movedAndGoneAgain", false, "moved.md", false, K::unavailable}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvane::app
