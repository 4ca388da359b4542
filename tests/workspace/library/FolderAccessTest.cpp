/*
 * A folder is turned into bookmark bytes by beginAccess, and resolve turns those bytes back into a
 * path, starts access to it and passes fresh bytes to a callback when the bookmark needs renewal.
 * The fixture collects the renewed bytes in a list, so a test can tell a silent success from one
 * with renewal. The tests change the folder on disk between the two steps, or feed in bytes that
 * can't be read, and then check both the result and the access state that is left.
 */
#include "workspace/library/FolderAccess.h"
#include "workspace/library/detail/FolderBookmark.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace sorvane::workspace {
namespace {

class FolderAccessTest : public ::testing::Test {
protected:
    FolderAccess::BookmarkData bookmarkOf(const std::filesystem::path& folder)
    {
        // A separate object makes the bookmark, so the fixture's own access state comes only from
        // what the test does with it.
        FolderAccess maker([] { return false; });
        auto data = maker.beginAccess(folder);
        EXPECT_TRUE(data);
        return data.value_or(FolderAccess::BookmarkData{});
    }

    FolderAccessResult resolve(const FolderAccess::BookmarkData& data)
    {
        return access.resolve(data, [this](FolderAccess::BookmarkData fresh) { refreshed.push_back(fresh); });
    }

    test::TempDir dir{"folder-access"};
    bool sandboxed = false;
    // The lambda reads the flag each time it is called, so a test can enter the sandbox after
    // access has been built.
    FolderAccess access{[this] { return sandboxed; }};
    std::vector<FolderAccess::BookmarkData> refreshed;
};

TEST_F(FolderAccessTest, UnchangedFolderResolvesWithoutRenewal)
{
    std::filesystem::create_directory(dir / "Notes");
    const auto data = bookmarkOf(dir / "Notes");
    EXPECT_EQ(resolve(data), FolderAccessResult(dir / "Notes"));
    EXPECT_EQ(access.currentURL(), dir / "Notes");
    EXPECT_TRUE(access.didStartAccess());
    EXPECT_TRUE(refreshed.empty());
}

TEST_F(FolderAccessTest, DeletedFolderIsStaleAndLeavesNoAccess)
{
    std::filesystem::create_directory(dir / "Notes");
    const auto data = bookmarkOf(dir / "Notes");
    std::filesystem::remove(dir / "Notes");
    EXPECT_EQ(resolve(data), FolderAccessResult(FolderAccessError::stale((dir / "Notes").string())));
    // A failed resolve of a stale bookmark ends with no current folder, unlike unreadable data,
    // which leaves the earlier access alone.
    EXPECT_FALSE(access.currentURL());
    EXPECT_FALSE(access.didStartAccess());
}

TEST_F(FolderAccessTest, FolderReplacedUnderTheSameNameRenewsTheBookmarkOnce)
{
    std::filesystem::create_directory(dir / "Notes");
    const auto data = bookmarkOf(dir / "Notes");
    // The old folder is moved aside rather than deleted. It keeps its inode, so the new "Notes"
    // can't be given the same one and must look like a different folder.
    std::filesystem::rename(dir / "Notes", dir / "Old notes");
    std::filesystem::create_directory(dir / "Notes");

    EXPECT_EQ(resolve(data), FolderAccessResult(dir / "Notes"));
    ASSERT_EQ(refreshed.size(), 1u);
    EXPECT_NE(refreshed[0], data);
    refreshed.clear();
    // The old bytes are resolved again on purpose. Renewal doesn't alter the caller's copy, so
    // whoever keeps using it gets the callback each time.
    EXPECT_EQ(resolve(data), FolderAccessResult(dir / "Notes"));
    EXPECT_EQ(refreshed.size(), 1u) << "stale data stays stale";
}

TEST_F(FolderAccessTest, FolderReplacedByAFileResolvesWithoutRenewal)
{
    std::filesystem::create_directory(dir / "Notes");
    const auto data = bookmarkOf(dir / "Notes");
    std::filesystem::remove(dir / "Notes");
    dir.write("Notes", "not a folder");
    EXPECT_EQ(resolve(data), FolderAccessResult(dir / "Notes"));
    EXPECT_TRUE(refreshed.empty());
}

TEST_F(FolderAccessTest, UnreadableDataKeepsTheEarlierAccess)
{
    std::filesystem::create_directory(dir / "Notes");
    access.beginAccess(dir / "Notes");
    // Three kinds of bad input: no bytes at all, five bytes that end too early, and 24 bytes with
    // a wrong beginning.
    for (const auto& garbage : {FolderAccess::BookmarkData{}, FolderAccess::BookmarkData{'S', 'V', 'B', 'K', 9},
                                FolderAccess::BookmarkData{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17,
                                                           18, 19, 20, 21, 22, 23, '/'}}) {
        EXPECT_EQ(resolve(garbage), FolderAccessResult(FolderAccessError::unreadableBookmark()));
        EXPECT_EQ(access.currentURL(), dir / "Notes");
    }
}

TEST_F(FolderAccessTest, PlainDataResolvesOnlyOutsideTheSandbox)
{
    std::filesystem::create_directory(dir / "Notes");
    auto scoped = detail::decodeBookmark(bookmarkOf(dir / "Notes"));
    ASSERT_TRUE(scoped);
    auto plain = *scoped;
    // Only the scope flag is flipped before encoding again, so the different results below depend
    // on the sandbox alone.
    plain.securityScoped = false;
    const auto data = detail::encodeBookmark(plain);

    EXPECT_EQ(resolve(data), FolderAccessResult(dir / "Notes"));
    sandboxed = true;
    EXPECT_EQ(resolve(data), FolderAccessResult(FolderAccessError::unreadableBookmark()));
}

TEST_F(FolderAccessTest, MissingFolderGivesNoBookmarkButAccessStarts)
{
    // The two outcomes are separate: no bookmark can be made for a missing folder, yet it becomes
    // the current one until stopAccess.
    EXPECT_FALSE(access.beginAccess(dir / "missing"));
    EXPECT_EQ(access.currentURL(), dir / "missing");
    access.stopAccess();
    EXPECT_FALSE(access.currentURL());
    EXPECT_FALSE(access.didStartAccess());
}

TEST(FolderAccessSandboxTest, EmptyContainerVariableCountsAsSandboxed)
{
    ::setenv("APP_SANDBOX_CONTAINER_ID", "", 1);
    // It is the presence of the variable that counts, not its content.
    EXPECT_TRUE(FolderAccess::defaultIsSandboxed());
    ::unsetenv("APP_SANDBOX_CONTAINER_ID");
    EXPECT_FALSE(FolderAccess::defaultIsSandboxed());
}

}  // namespace
}  // namespace sorvane::workspace
