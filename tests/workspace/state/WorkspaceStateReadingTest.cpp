/*
 * Checks which library counts as current and how opening a file changes the reading history, on a
 * WorkspaceState that is handed a two-file snapshot. selectLibraryFile() has the old position
 * captured, adds a visit unless it moves through the history, stores the memory under a key made
 * from the library's root, and sets the position still to be applied.
 */
#include "WorkspaceStateHarness.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace sorvane::workspace {
namespace {

namespace fs = std::filesystem;
using test::WorkspaceStateHarness;

// The per-library key suffix as coreutils writes it.
std::string base64Of(const std::string& text)
{
    // printf %s adds no newline and -w0 no line breaks, as either would change the key: "lib"
    // gives bGli, but with a newline bGliCg==. The text stands in single quotes, so it must hold
    // none itself. If popen fails, the result is empty.
    const std::string command = "printf %s '" + text + "' | base64 -w0";
    std::unique_ptr<FILE, decltype(&::pclose)> pipe(::popen(command.c_str(), "r"), &::pclose);
    std::string output;
    char buffer[256];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get())) output += buffer;
    return output;
}

class WorkspaceStateReadingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(root);
        harness.start();
        harness.openLibrary(root);
        harness.deliver(test::snapshotOf(root, {"a.md", "b.md"}));
    }
    WorkspaceState& state() { return *harness.state; }

    sorvane::test::TempDir dir{"workspace-reading"};
    fs::path root = dir / "lib";
    WorkspaceStateHarness harness;
};

TEST_F(WorkspaceStateReadingTest, TheCurrentLibraryIsTheSnapshotOfTheIdentityOutsideSampleMode)
{
    EXPECT_TRUE(state().hasCurrentLibrarySession());
    EXPECT_EQ(state().currentLibraryRootPath(), root.string());
    state().showSampleLibrary();
    EXPECT_FALSE(state().hasCurrentLibrarySession());
    EXPECT_FALSE(state().currentLibraryRootPath());
    state().usingSample.set(false);
    // "sub" is not created here, so the two paths can be matched by their text alone.
    state().libraryIdentity->set(root / "sub" / "..");
    EXPECT_TRUE(state().hasCurrentLibrarySession()) << "paths compare in their lexically normal form";
    state().libraryIdentity->clear();
    EXPECT_FALSE(state().hasCurrentLibrarySession());
}

TEST_F(WorkspaceStateReadingTest, OpeningAFileStartsAReadingSessionAndStoresTheMemory)
{
    const auto navigation = state().readingNavigationID;
    int captures = 0;
    state().captureReadingPosition = [&] { ++captures; };
    // Set by hand, so that the selection clearing it can be seen.
    state().readerSessionID = "reader";
    state().selectLibraryFile(harness.file("a.md"), false);
    EXPECT_EQ(captures, 1);
    EXPECT_FALSE(state().captureReadingPosition);
    EXPECT_FALSE(state().readerSessionID);
    EXPECT_NE(state().readingNavigationID, navigation);
    ASSERT_EQ(state().readingMemory.get().visits.size(), 1u);
    EXPECT_EQ(state().readingMemory.get().visits[0].fileID, "a.md");

    const auto stored = harness.defaults->dataValue("Workspace.reading.v1." + base64Of(root.string()));
    ASSERT_TRUE(stored);
    const auto decoded = ReadingMemory::fromJSONText(std::string(stored->begin(), stored->end()));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded.value().visits.size(), 1u);
}

TEST_F(WorkspaceStateReadingTest, MovingThroughTheHistoryRecordsNoVisitAndTakesTheEntrysPosition)
{
    state().selectLibraryFile(harness.file("a.md"), false);
    state().selectLibraryFile(harness.file("b.md"), false);
    ReadingMemory memory = state().readingMemory.get();
    ASSERT_EQ(memory.visits.size(), 2u);
    // Two sources with different offsets: the history entry says 12, the file's saved position 30.
    // With the cursor on entry 0, moving there gives 12 and adds no visit; a plain selection of
    // the same file gives 30.
    memory.visits[0].position = ReadingPosition{.offset = 12, .maximum = 50};
    memory.positions["a.md"] = ReadingPosition{.offset = 30, .maximum = 50};
    memory.cursor = 0;
    state().readingMemory.set(memory);

    state().selectLibraryFile(harness.file("a.md"), true);
    EXPECT_EQ(state().readingMemory.get().visits.size(), 2u);
    ASSERT_TRUE(state().pendingReadingPosition.get());
    EXPECT_EQ(state().pendingReadingPosition.get()->offset, 12);

    state().selectLibraryFile(harness.file("a.md"), false);
    ASSERT_TRUE(state().pendingReadingPosition.get());
    EXPECT_EQ(state().pendingReadingPosition.get()->offset, 30) << "a new visit starts at the saved position";
    // Work started by the selections ends before the fixture is torn down.
    ASSERT_TRUE(harness.pumpUntil([&] { return !state().hasRunningTask(); }));
}

}  // namespace
}  // namespace sorvane::workspace
