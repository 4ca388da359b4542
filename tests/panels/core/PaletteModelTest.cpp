/*
 * Exercises the file palette from showing it to opening a file, with the main loop and the time
 * run by hand. The fixture builds a ProjectFileIndex over a made-up walk and a PaletteModel on top
 * of it; the tests then present recent documents, type queries and press keys. Typed text is
 * ranked once a 100 ms delay has passed on the loop, and walk results reach the model as posts to
 * that loop, so a test must advance or run it before it looks at rows. Callbacks record what was
 * opened and how often the palette closed.
 */
#include "panels/core/PaletteModel.h"

#include "platform/concurrency/ManualClock.h"
#include "platform/concurrency/ManualMainLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <latch>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace sorvane::panels;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using sorvane::concurrency::ManualClock;
using sorvane::concurrency::ManualMainLoop;

// Makes a snapshot from relative paths alone, without touching the disk, so roots such as "/p"
// need not exist.
ProjectFileIndex::Snapshot snapshotOf(const fs::path& root, const std::vector<std::string>& paths, bool truncated = false)
{
    ProjectFileIndex::Snapshot snapshot{root, {}, truncated};
    for (const auto& path : paths) snapshot.candidates.emplace_back(path);
    return snapshot;
}

class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "palette-model-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place, which is why the pattern is a string
        // that can be written to.
        root_ = mkdtemp(pattern.data());
    }
    ~TempFolder() { fs::remove_all(root_); }
    fs::path file(const std::string& name) const
    {
        // The unnamed stream is closed at the end of the statement, so the file is on disk before
        // its path is returned.
        std::ofstream(root_ / name) << "# x\n";
        return root_ / name;
    }

private:
    fs::path root_;
};

struct Opened {
    fs::path path;
    OpenTarget target;
};

// The model is built on main and *index, and the index on indexClock. Members are destroyed in
// reverse order, so the model goes before what it was built on; keep that order when adding
// members.
class PaletteModelTest : public testing::Test {
protected:
    void make(std::optional<fs::path> root, ProjectFileIndex::Builder builder = {})
    {
        if (!builder) builder = [](const fs::path& r) { return snapshotOf(r, {"docs/api.md", "README.md"}); };
        index = std::make_unique<ProjectFileIndex>(indexClock, std::move(builder));
        model = std::make_unique<PaletteModel>(main, std::move(root), *index);
        model->onOpen = [this](const fs::path& path, OpenTarget target) {
            // Checks the order of the two callbacks: the palette has to be dismissed before the
            // file is opened. make does not reset the count, so this holds for a test that closes
            // one palette before opening.
            EXPECT_EQ(dismissals, 1) << "opened before the palette closed";
            opened.push_back({path, target});
        };
        model->onDismiss = [this] { ++dismissals; };
    }

    // Runs the loop until the condition holds and says whether it did. Tests use it where work
    // done elsewhere, such as a walk, has to come back as a post.
    bool waitFor(const std::function<bool()>& done) { return main.runUntil(done); }

    ManualMainLoop main;
    ManualClock indexClock;
    std::unique_ptr<ProjectFileIndex> index;
    std::unique_ptr<PaletteModel> model;
    std::vector<Opened> opened;
    int dismissals = 0;
};

TEST_F(PaletteModelTest, ReturnBeforeTheDelayOpensTheFirstMatchOnceRowsArrive)
{
    make(fs::path("/p"));
    model->present({"/r/readme-notes.md", "/r/picture.png", "/r/other.md"});
    ASSERT_TRUE(waitFor([&] { return model->hasSnapshot(); }));
    model->setQuery("readme");
    // Return comes before the typed text was ranked, so no row can be opened yet. The key press is
    // remembered with its target and carried out when the rows for "readme" are there.
    EXPECT_TRUE(model->handleKey(PaletteKey::returnKey, OpenTarget::newTab));
    EXPECT_TRUE(opened.empty());
    ASSERT_TRUE(waitFor([&] { return !opened.empty(); }));
    // Gives a second, unwanted opening the chance to show up before the count is checked.
    main.runUntilIdle();
    ASSERT_EQ(opened.size(), 1u);
    // README.md of the default project matches too, but recent documents are listed above project
    // files, so the first match is the recent one.
    EXPECT_EQ(opened[0].path, fs::path("/r/readme-notes.md"));
    EXPECT_EQ(opened[0].target, OpenTarget::newTab);
    EXPECT_FALSE(model->isPresented());
}

TEST_F(PaletteModelTest, ReturnWhileTheIndexLoadsWaitsForIt)
{
    std::latch release(1);
    // The walk stands still until the test lets it go. It has to run off the test's thread, or
    // this wait would block the test itself.
    make(fs::path("/p"), [&](const fs::path& root) {
        release.wait();
        return snapshotOf(root, {"docs/api.md"});
    });
    model->present({"/r/other.md"});
    model->setQuery("api");
    EXPECT_TRUE(model->handleKey(PaletteKey::returnKey));
    // The query is ranked while the project is still unknown and finds nothing, as other.md does
    // not match. The pending Return must survive this empty result instead of being dropped.
    ASSERT_TRUE(waitFor([&] { return model->rankedQuery() == std::optional<std::string>("api"); }));
    main.runUntilIdle();
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(model->rows().empty());
    release.count_down();
    ASSERT_TRUE(waitFor([&] { return !opened.empty(); }));
    // The opened path is the walk's root joined with the relative path; a Return without a target
    // means the current tab.
    EXPECT_EQ(opened[0].path, fs::path("/p/docs/api.md"));
    EXPECT_EQ(opened[0].target, OpenTarget::currentTab);
}

TEST_F(PaletteModelTest, TypedRowsFollowTheDelayAndOnlyTheCurrentTextIsApplied)
{
    make(std::nullopt);
    model->present({"/r/alpha.md", "/r/beta.md"});
    model->setQuery("alp");
    main.advance(50ms);
    model->setQuery("bet");
    main.advance(60ms);
    main.runUntilIdle();
    // The first text's delay was cut short, the second's has not passed.
    EXPECT_EQ(model->rankedQuery(), std::optional<std::string>(""));
    // "bet" was typed at 50 ms, so its delay ends at 150 ms: 50 + 60 + 40 reaches that moment
    // exactly.
    main.advance(40ms);
    ASSERT_TRUE(waitFor([&] { return model->rankedQuery() == std::optional<std::string>("bet"); }));
    ASSERT_EQ(model->rows().size(), 2u);
    EXPECT_EQ(model->rows()[1].entry->url(), fs::path("/r/beta.md"));
    // Clearing the field lists recent documents at once.
    model->setQuery("   ");
    EXPECT_EQ(model->rankedQuery(), std::optional<std::string>("   "));
    // A query of spaces alone is kept as typed in rankedQuery but filters nothing: the heading,
    // alpha and beta make three rows.
    EXPECT_EQ(model->rows().size(), 3u);
}

TEST_F(PaletteModelTest, MovesSkipHeadings)
{
    make(fs::path("/p"), [](const fs::path& root) {
        return snapshotOf(root, {"m1.md", "m2.md", "m3.md", "m4.md", "m5.md", "m6.md", "m7.md", "m8.md", "m9.md"});
    });
    model->present({"/r/m0.md"});
    ASSERT_TRUE(waitFor([&] { return model->hasSnapshot(); }));
    model->setQuery("m");
    main.advance(100ms);
    ASSERT_TRUE(waitFor([&] { return model->rankedQuery() == std::optional<std::string>("m"); }));
    // R, m0, F, m1 … m9
    ASSERT_EQ(model->rows().size(), 12u);
    EXPECT_EQ(model->selectedRow(), 1);
    struct Step {
        PaletteKey key;
        std::ptrdiff_t selected;
    };
    // Headings sit at rows 0 and 2, so Down from 1 lands on 3 and Up from 1 stays. A page is seven
    // rows: 1 + 7 = 8 and 11 - 7 = 4. The steps build on each other, each starting where the last
    // one ended.
    const Step steps[] = {
        {PaletteKey::up, 1},   {PaletteKey::down, 3},     {PaletteKey::up, 1},     {PaletteKey::pageDown, 8},
        {PaletteKey::end, 11}, {PaletteKey::down, 11},    {PaletteKey::pageUp, 4}, {PaletteKey::home, 1},
        {PaletteKey::pageDown, 8}, {PaletteKey::pageUp, 1},
    };
    for (const auto& step : steps) {
        EXPECT_TRUE(model->handleKey(step.key));
        EXPECT_EQ(model->selectedRow(), step.selected) << static_cast<int>(step.key);
    }
    // Twelve rows: the first eight decide the height.
    EXPECT_DOUBLE_EQ(model->resultsHeight(), 12 + 24 + 40 + 24 + 5 * 40);
    // The eight rows are R, m0, F and m1 to m5: two headings of 24 and six files of 40, with 12 on
    // top, give 300. The argument is added once for each of the eight rows, so 2 makes it 316.
    EXPECT_DOUBLE_EQ(model->resultsHeight(2), 12 + 24 + 40 + 24 + 5 * 40 + 8 * 2);
}

TEST_F(PaletteModelTest, EmptyStatesAndHeights)
{
    make(std::nullopt);
    EXPECT_DOUBLE_EQ(model->initialHeight(), 160);
    model->present({});
    EXPECT_TRUE(model->rows().empty());
    // The last field is true without a project folder and false with one, as the second half of
    // the test shows.
    EXPECT_EQ(model->status(), (PaletteStatus{"No recent files", true, true}));
    EXPECT_DOUBLE_EQ(model->resultsHeight(), 108);
    // With nothing to open and nothing still loading, Return is not taken. Down is taken even when
    // there is no row to move to.
    EXPECT_FALSE(model->handleKey(PaletteKey::returnKey));
    EXPECT_TRUE(model->handleKey(PaletteKey::down));

    bool folderRequested = false;
    model->onRequestOpenFolder = [&] {
        EXPECT_EQ(dismissals, 1);
        folderRequested = true;
    };
    model->openFolderRequested();
    // The request is only posted: the palette closes first and the callback runs on a later turn
    // of the loop.
    EXPECT_FALSE(folderRequested);
    main.runUntilIdle();
    EXPECT_TRUE(folderRequested);

    make(fs::path("/p"));
    EXPECT_DOUBLE_EQ(model->initialHeight(), 52);
    model->present({});
    EXPECT_EQ(model->status(), (PaletteStatus{"No recent files", true, false}));
    // The walk posts to this test's loop: let it arrive.
    ASSERT_TRUE(waitFor([&] { return model->hasSnapshot(); }));
}

TEST_F(PaletteModelTest, TruncatedProjectNoteWhileRowsAreShown)
{
    make(fs::path("/p"), [](const fs::path& root) { return snapshotOf(root, {"a.md", "b.md"}, true); });
    model->present({});
    ASSERT_TRUE(waitFor([&] { return model->hasSnapshot(); }));
    model->setQuery("a");
    main.advance(100ms);
    ASSERT_TRUE(waitFor([&] { return !model->rows().empty(); }));
    // The number in the note is the count of files in the cut-off walk, not the number of rows
    // that match.
    EXPECT_EQ(model->status(), (PaletteStatus{"Showing the first 2 files in this project", true, false}));
    model->setQuery("zz");
    main.advance(100ms);
    ASSERT_TRUE(waitFor([&] { return model->rankedQuery() == std::optional<std::string>("zz"); }));
    // An empty result outranks the note about the cut-off project.
    EXPECT_EQ(model->status(), (PaletteStatus{"No matching files", true, false}));
}

TEST_F(PaletteModelTest, DismissesOnceAndDropsLateWork)
{
    make(std::nullopt);
    model->present({"/r/a.md"});
    // Leaves a ranking waiting for its delay. Closing the palette must cancel it, so that
    // advancing past 100 ms later changes nothing.
    model->setQuery("a");
    EXPECT_TRUE(model->handleKey(PaletteKey::escape));
    // A second dismissal does nothing; onDismiss has already run for this showing.
    model->dismiss();
    EXPECT_EQ(dismissals, 1);
    main.advance(200ms);
    main.runUntilIdle();
    EXPECT_NE(model->rankedQuery(), std::optional<std::string>("a"));
    EXPECT_FALSE(model->activateSelection(OpenTarget::currentTab));
    EXPECT_TRUE(opened.empty());
}

TEST_F(PaletteModelTest, ClearedRecentDocumentsLeaveTheList)
{
    make(std::nullopt);
    model->present({"/r/a.md", "/r/b.txt"});
    // The heading and both documents. A .txt file is listed among recent documents, unlike in a
    // project walk.
    EXPECT_EQ(model->rows().size(), 3u);
    model->recentDocumentsCleared();
    EXPECT_TRUE(model->rows().empty());
    EXPECT_EQ(model->status().text, "No recent files");
}

// Files renamed or deleted while the palette is shown: the project is
// walked again although its walk is still cached, gone recent documents
// leave, the selected file stays selected while listed, and Return pressed
// before the new walk arrived opens from the new rows.
TEST_F(PaletteModelTest, FilesChangedOnDiskAreListedAnew)
{
    TempFolder recent;
    const fs::path kept = recent.file("notes-kept.md");
    const fs::path gone = recent.file("notes-gone.md");
    std::mutex mutex;
    std::vector<std::string> files{"notes-a.md", "notes-b.md", "notes-c.md"};
    std::latch release(1);
    std::atomic<int> walks = 0;
    make(fs::path("/p"), [&](const fs::path& root) {
        // Only the second walk, the one started by filesChanged, is held back. The counter is
        // atomic and the file list has a mutex because walks run on another thread.
        if (++walks == 2) release.wait();
        std::lock_guard lock(mutex);
        return snapshotOf(root, files);
    });
    model->present({kept, gone});
    ASSERT_TRUE(waitFor([&] { return model->hasSnapshot(); }));
    model->setQuery("notes");
    main.advance(100ms);
    ASSERT_TRUE(waitFor([&] { return model->rankedQuery() == std::optional<std::string>("notes"); }));
    // R, notes-gone, notes-kept, F, a, b, c: the selection on notes-b.
    ASSERT_EQ(model->rows().size(), 7u);
    // Starts at row 1 and passes 2 and 4 to reach 5; the heading at row 3 is skipped.
    for (int i = 0; i < 3; ++i) model->handleKey(PaletteKey::down);
    ASSERT_EQ(model->rows()[static_cast<std::size_t>(model->selectedRow())].entry->url(), fs::path("/p/notes-b.md"));

    fs::remove(gone);
    {
        std::lock_guard lock(mutex);
        files = {"notes-b.md", "notes-renamed.md"};
    }
    model->filesChanged({kept, gone});
    // notes-b.md is selected in the old rows and could be opened from them, but a Return after
    // filesChanged waits for the second walk.
    EXPECT_TRUE(model->handleKey(PaletteKey::returnKey));
    main.runUntilIdle();
    EXPECT_TRUE(opened.empty()) << "opened from the rows of before the change";
    release.count_down();
    ASSERT_TRUE(waitFor([&] { return !opened.empty(); }));
    EXPECT_EQ(walks, 2);
    EXPECT_EQ(opened[0].path, fs::path("/p/notes-b.md"));
    std::vector<fs::path> listed;
    for (const auto& row : model->rows())
        if (row.isFile()) listed.push_back(row.entry->url());
    EXPECT_EQ(listed, (std::vector<fs::path>{kept, "/p/notes-b.md", "/p/notes-renamed.md"}));
}

// Without a project folder the recent documents alone are listed anew.
TEST_F(PaletteModelTest, RecentDocumentsGoneFromDiskLeaveTheList)
{
    TempFolder recent;
    const fs::path first = recent.file("first.md");
    const fs::path second = recent.file("second.md");
    make(std::nullopt);
    model->present({first, second});
    // Selects second.md at row 2. Once first.md is gone the file sits at row 1, so the selection
    // has to follow the file and not the row number.
    model->handleKey(PaletteKey::down);
    fs::remove(first);
    model->filesChanged({first, second});
    ASSERT_EQ(model->rows().size(), 2u);
    EXPECT_EQ(model->rows()[1].entry->url(), second);
    EXPECT_EQ(model->selectedRow(), 1);
}

TEST_F(PaletteModelTest, DoubleClickOpensInTheCurrentTab)
{
    make(std::nullopt);
    model->present({"/r/a.md", "/r/b.md"});
    // Activating a heading row neither opens a file nor closes the palette.
    model->rowActivated(0);  // a heading
    EXPECT_TRUE(model->isPresented());
    model->rowActivated(2);
    main.runUntilIdle();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].path, fs::path("/r/b.md"));
    EXPECT_EQ(opened[0].target, OpenTarget::currentTab);
}

}  // namespace
