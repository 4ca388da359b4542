#include "app/core/FileWatcher.h"

#include "support/MainContextPump.h"
#include "support/TempDir.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

namespace sorvane::app {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// GIO's trash goes to $XDG_DATA_HOME/Trash, read once per process: point it
// at a private folder before anything asks.
const std::filesystem::path& privateDataHome() {
    static const test::TempDir folder("sorvane-watcher-data");
    static const bool exported = ::setenv("XDG_DATA_HOME", folder.path().c_str(), 1) == 0;
    (void)exported;
    return folder.path();
}
[[maybe_unused]] const bool dataHomeReady = !privateDataHome().empty();

int openDescriptorCount() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

void appendTo(const std::filesystem::path& path, std::string_view text) {
    std::ofstream(path, std::ios::app) << text;
}

// Atomic save the way editors do it: a new file renamed over the old one.
void replaceAtomically(const std::filesystem::path& path, std::string_view text) {
    const auto temporary = path.parent_path() / ".save.tmp";
    std::ofstream(temporary) << text;
    std::filesystem::rename(temporary, path);
}

class FileWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        context_ = g_main_context_new();
        main_ = std::make_unique<concurrency::GLibMainLoop>(context_);
        document_ = dir_.write("doc.md", "# one\n");
    }
    void TearDown() override {
        watcher_.reset();
        pumpFor(10ms);
        main_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(privateDataHome() / "Trash", ignored);
        g_main_context_unref(context_);
    }

    void startWatcher() {
        watcher_ = std::make_unique<FileWatcher>(*main_, document_, [this] { changes_.push_back(Clock::now()); });
        watcher_->start();
        watcher_->setOnRename([this](const std::filesystem::path& url) { renames_.push_back(url); });
        ASSERT_TRUE(watcher_->isWatching());
    }

    void pumpFor(std::chrono::milliseconds duration) { test::pumpFor(context_, duration); }

    test::TempDir dir_;
    std::filesystem::path document_;
    GMainContext* context_ = nullptr;
    std::unique_ptr<concurrency::GLibMainLoop> main_;
    std::unique_ptr<FileWatcher> watcher_;
    std::vector<Clock::time_point> changes_;
    std::vector<std::filesystem::path> renames_;
};

TEST_F(FileWatcherTest, atomicReplaceGivesOneChangeAfterResolutionAndKeepsWatching) {
    startWatcher();
    const auto saved = Clock::now();
    replaceAtomically(document_, "# two\n");
    pumpFor(700ms);
    ASSERT_EQ(changes_.size(), 1u);
    EXPECT_GE(changes_[0] - saved, FileWatcher::kMoveResolutionDelay + FileWatcher::kChangeDebounce - 5ms);
    EXPECT_TRUE(renames_.empty());

    // The watch now follows the new file at the same path.
    appendTo(document_, "more\n");
    pumpFor(300ms);
    EXPECT_EQ(changes_.size(), 2u);
}

TEST_F(FileWatcherTest, quickAppendsGiveOneChangeAfterTheLast) {
    startWatcher();
    Clock::time_point last;
    for (int i = 0; i < 10; ++i) {
        appendTo(document_, "line\n");
        last = Clock::now();
        pumpFor(10ms);
    }
    pumpFor(400ms);
    ASSERT_EQ(changes_.size(), 1u);
    EXPECT_GE(changes_[0] - last, FileWatcher::kChangeDebounce - 5ms);
}

TEST_F(FileWatcherTest, truncationCountsAsAChange) {
    startWatcher();
    std::filesystem::resize_file(document_, 0);
    pumpFor(300ms);
    EXPECT_EQ(changes_.size(), 1u);
}

TEST_F(FileWatcherTest, renameIsFollowedWithoutAChange) {
    startWatcher();
    const auto moved = dir_ / "renamed.md";
    std::filesystem::rename(document_, moved);
    pumpFor(500ms);
    EXPECT_EQ(renames_, std::vector<std::filesystem::path>{moved});
    EXPECT_TRUE(changes_.empty());
    EXPECT_FALSE(watcher_->isWatching());
    EXPECT_EQ(watcher_->url(), document_);
}

TEST_F(FileWatcherTest, moveToTheTrashIsFollowedIntoTheTrash) {
    const auto dataHome = dir_ / "data";
    std::filesystem::create_directories(dataHome / "Trash/files");
    startWatcher();
    // Where the desktop's trash (GIO) moves a file of the home volume to.
    const auto trashed = dataHome / "Trash/files/doc.md";
    std::filesystem::rename(document_, trashed);
    pumpFor(500ms);
    EXPECT_EQ(renames_, std::vector<std::filesystem::path>{trashed});
    EXPECT_TRUE(changes_.empty());
}

TEST_F(FileWatcherTest, gioTrashIsFollowedIntoTheTrash) {
    startWatcher();
    GFile* file = g_file_new_for_path(document_.c_str());
    GError* error = nullptr;
    const bool trashed = g_file_trash(file, nullptr, &error);
    g_object_unref(file);
    if (!trashed) {
        const std::string reason = error ? error->message : "unknown";
        g_clear_error(&error);
        GTEST_SKIP() << "no trash here: " << reason;
    }
    pumpFor(500ms);
    ASSERT_EQ(renames_.size(), 1u);
    EXPECT_EQ(renames_[0].filename(), "doc.md");
    EXPECT_EQ(renames_[0].parent_path(), privateDataHome() / "Trash/files");
    EXPECT_TRUE(changes_.empty());
}

TEST_F(FileWatcherTest, deletionGivesNoCallbackAndTheWatcherStaysSilent) {
    startWatcher();
    std::filesystem::remove(document_);
    pumpFor(600ms);
    EXPECT_TRUE(changes_.empty());
    EXPECT_TRUE(renames_.empty());
    EXPECT_FALSE(watcher_->isWatching());

    // The one re-arm attempt is over: a new file at the path is not seen.
    dir_.write("doc.md", "new");
    appendTo(document_, "more");
    pumpFor(300ms);
    EXPECT_TRUE(changes_.empty());
}

TEST_F(FileWatcherTest, fileBackBeforeResolutionReloads) {
    startWatcher();
    std::filesystem::remove(document_);
    pumpFor(50ms);
    dir_.write("doc.md", "back");
    pumpFor(500ms);
    EXPECT_EQ(changes_.size(), 1u);
    EXPECT_TRUE(watcher_->isWatching());
}

TEST_F(FileWatcherTest, missingFileStaysSilent) {
    document_ = dir_ / "missing.md";
    const int before = openDescriptorCount();
    FileWatcher watcher(*main_, document_, [this] { changes_.push_back(Clock::now()); });
    watcher.start();
    EXPECT_FALSE(watcher.isWatching());
    EXPECT_EQ(watcher.fileDescriptor(), -1);
    EXPECT_EQ(openDescriptorCount(), before);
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
    return "unknown";
}

class FileWatcherStopTest : public FileWatcherTest, public ::testing::WithParamInterface<StopPoint> {};

TEST_P(FileWatcherStopTest, stopLeavesNoDescriptorAndNoCallback) {
    const int before = openDescriptorCount();
    startWatcher();
    EXPECT_GT(openDescriptorCount(), before);
    switch (GetParam()) {
    case StopPoint::watching:
        break;
    case StopPoint::changePending:
        appendTo(document_, "x");
        pumpFor(20ms);
        break;
    case StopPoint::resolving:
        std::filesystem::rename(document_, dir_ / "elsewhere.md");
        pumpFor(20ms);
        break;
    case StopPoint::rearming:
        std::filesystem::remove(document_);
        pumpFor(210ms);
        dir_.write("doc.md", "back");  // would be picked up by the re-arm
        break;
    }
    watcher_->stop();
    EXPECT_EQ(openDescriptorCount(), before);
    appendTo(document_, "y");
    pumpFor(400ms);
    EXPECT_TRUE(changes_.empty());
    EXPECT_TRUE(renames_.empty());
    EXPECT_FALSE(watcher_->isWatching());
    EXPECT_EQ(openDescriptorCount(), before);
}

TEST_F(FileWatcherTest, releaseRightAfterStopClosesEverything) {
    const int before = openDescriptorCount();
    startWatcher();
    appendTo(document_, "x");
    pumpFor(20ms);
    watcher_->stop();
    watcher_.reset();
    pumpFor(200ms);
    EXPECT_TRUE(changes_.empty());
    EXPECT_EQ(openDescriptorCount(), before);
}

INSTANTIATE_TEST_SUITE_P(Points, FileWatcherStopTest,
                         ::testing::Values(StopPoint::watching, StopPoint::changePending, StopPoint::resolving,
                                           StopPoint::rearming),
                         [](const auto& info) { return stopPointName(info.param); });

TEST_F(FileWatcherTest, ownerMayDropTheWatcherFromItsCallback) {
    const int before = openDescriptorCount();
    watcher_ = std::make_unique<FileWatcher>(*main_, document_, [] {});
    watcher_->start();
    watcher_->setOnRename([this](const std::filesystem::path& url) {
        renames_.push_back(url);
        watcher_->stop();
        watcher_.reset();
    });
    std::filesystem::rename(document_, dir_ / "b.md");
    pumpFor(400ms);
    EXPECT_EQ(renames_.size(), 1u);
    EXPECT_EQ(openDescriptorCount(), before);
}

struct ResolutionCase {
    const char* name;
    bool originalExists;
    const char* currentPath;  // relative to the folder; nullptr = unknown
    bool currentExists;
    FileWatcherMoveResolution::Kind expected;
};

class FileWatcherResolutionTest : public ::testing::TestWithParam<ResolutionCase> {};

TEST_P(FileWatcherResolutionTest, decidesInOrder) {
    const ResolutionCase& c = GetParam();
    test::TempDir dir;
    const auto url = dir / "doc.md";
    if (c.originalExists) dir.write("doc.md", "x");
    std::optional<std::filesystem::path> current;
    if (c.currentPath) {
        current = dir / c.currentPath;
        if (c.currentExists && !std::filesystem::exists(*current)) dir.write(c.currentPath, "y");
    }
    const auto outcome = resolveFileWatcherMove(url, current);
    EXPECT_EQ(outcome.kind, c.expected);
    if (c.expected == FileWatcherMoveResolution::Kind::followRename) {
        EXPECT_EQ(outcome.url, *current);
    }
}

using K = FileWatcherMoveResolution::Kind;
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
