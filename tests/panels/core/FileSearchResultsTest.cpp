/*
 * Checks how a query, a list of recent files and an optional snapshot of project files become one
 * flat list of rows, with recent matches under the first heading and project matches under the
 * second. The expected lists are compared as plain text, so each check covers the headings, the
 * order and what was left out together. Paths starting with /p, /q or /r are plain names for
 * matching, while the linked duplicates test builds a real tree on disk because links can be
 * resolved there.
 */
#include "panels/core/FileSearchResults.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

using namespace sorvane::panels;
namespace fs = std::filesystem;
using FileSearchResults::Row;

// Each row as text: "R" and "F" for the headings, else the path opened.
std::vector<std::string> describe(const std::vector<Row>& rows)
{
    std::vector<std::string> out;
    for (const auto& row : rows) {
        // Heading rows are told apart by kind first, so entry is read for file rows alone.
        if (row.kind == Row::Kind::recentHeading) out.push_back("R");
        else if (row.kind == Row::Kind::filesHeading) out.push_back("F");
        else out.push_back(row.entry->url().string());
    }
    return out;
}

// The candidates are relative to root: "docs/api.md" under "/p" shows up in a row as
// "/p/docs/api.md".
ProjectFileIndex::Snapshot snapshotOf(const fs::path& root, const std::vector<std::string>& paths)
{
    ProjectFileIndex::Snapshot snapshot{root, {}, false};
    for (const auto& path : paths) snapshot.candidates.emplace_back(path);
    return snapshot;
}

TEST(FileSearchResults, EmptyQueryListsTenRecentAndNoProjectFiles)
{
    std::vector<fs::path> recent;
    for (int i = 0; i < 15; ++i) recent.push_back("/r/doc" + std::to_string(i) + ".md");
    const auto snapshot = snapshotOf("/p", {"a.md"});
    // Two spaces count as an empty query. Of the fifteen recent files the first ten are kept, doc0
    // to doc9, and a.md from the snapshot is not listed.
    const auto rows = FileSearchResults::rows("  ", recent, &snapshot);
    std::vector<std::string> expected = {"R"};
    for (int i = 0; i < 10; ++i) expected.push_back("/r/doc" + std::to_string(i) + ".md");
    EXPECT_EQ(describe(rows), expected);
    // Row 0 is the heading, so row 1 is the first file. A recent file has no project root, and its
    // relativePath holds the whole absolute path.
    EXPECT_FALSE(rows[1].entry->projectRoot());
    EXPECT_EQ(rows[1].entry->candidate().relativePath, "/r/doc0.md");
    EXPECT_EQ(rows[1].entry->candidate().fileName, "doc0.md");

    // With no recent files the heading goes too, so the list is empty and not a lone "R".
    EXPECT_TRUE(FileSearchResults::rows("", {}, &snapshot).empty());
}

TEST(FileSearchResults, SectionsByQuery)
{
    const auto snapshot = snapshotOf("/p", {"README.md", "docs/README.md", "docs/api.md", "notes/june.md"});
    struct Case {
        const char* name;
        std::string query;
        std::vector<fs::path> recent;
        bool withSnapshot;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"ProjectFileAlreadyRecentIsLeftOut", "readme", {"/p/README.md", "/q/other.md"}, true,
         {"R", "/p/README.md", "F", "/p/docs/README.md"}},
        {"NoRecentMatch", "api", {"/q/other.md"}, true, {"F", "/p/docs/api.md"}},
        {"NoSnapshot", "readme", {"/p/README.md", "/q/readme-too.md"}, false,
         {"R", "/p/README.md", "/q/readme-too.md"}},
        {"PathQueryUsesAbsoluteRecentPaths", "q/oth", {"/q/other.md", "/p/other.md"}, true, {"R", "/q/other.md"}},
        {"PathQueryUsesRelativeProjectPaths", "notes/j", {}, true, {"F", "/p/notes/june.md"}},
        {"NothingMatches", "zzz", {"/q/other.md"}, true, {}},
    };
    for (const auto& c : cases) {
        const auto rows = FileSearchResults::rows(c.query, c.recent, c.withSnapshot ? &snapshot : nullptr);
        EXPECT_EQ(describe(rows), c.rows) << c.name;
    }
    // A project entry carries the snapshot's root, unlike a recent one. The size is asserted first
    // because row 1 is indexed right after it.
    const auto rows = FileSearchResults::rows("api", {}, &snapshot);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].entry->projectRoot(), fs::path("/p"));
}

TEST(FileSearchResults, LinkedDuplicatesKeepTheFirstInRankedOrder)
{
    // mkdtemp writes the chosen name over the six X characters, so the pattern has to be a
    // writable string.
    std::string pattern = (fs::temp_directory_path() / "search-results-XXXXXX").string();
    const fs::path root = mkdtemp(pattern.data());
    std::ofstream(root / "target.md") << "x";
    fs::create_symlink(root / "target.md", root / "alias-target.md");
    fs::create_directory(root / "sub");
    // sub/up leads back to the root, so sub/up/target.md and target.md are the same file under two
    // paths.
    fs::create_directory_symlink(root, root / "sub" / "up");

    // Empty query: recent order decides. A query: ranking decides, and the
    // target's shorter name ranks first.
    const std::vector<fs::path> recent = {root / "alias-target.md", root / "target.md"};
    EXPECT_EQ(describe(FileSearchResults::rows("", recent, nullptr)),
              (std::vector<std::string>{"R", (root / "alias-target.md").string()}));
    EXPECT_EQ(describe(FileSearchResults::rows("target", recent, nullptr)),
              (std::vector<std::string>{"R", (root / "target.md").string()}));
    // A project file reached through a linked folder is the recent one.
    const auto snapshot = snapshotOf(root / "sub", {"up/target.md"});
    EXPECT_EQ(describe(FileSearchResults::rows("target", {root / "target.md"}, &snapshot)),
              (std::vector<std::string>{"R", (root / "target.md").string()}));
    // The walk's snapshot knows which files are links: the link and its
    // target are both the recent file.
    const auto walked = ProjectFileIndex::buildSnapshot(root);
    // The two candidates are target.md and alias-target.md. Following sub/up would list the same
    // files again.
    ASSERT_EQ(walked.candidates.size(), 2u);
    // The row keeps the recent path as it was given, through the linked folder, though the file is
    // matched by its target.
    EXPECT_EQ(describe(FileSearchResults::rows("target", {root / "sub/up/target.md"}, &walked)),
              (std::vector<std::string>{"R", (root / "sub/up/target.md").string()}));
    // remove_all deletes a link itself and does not follow it, so the loop through sub/up does no
    // harm.
    fs::remove_all(root);
}

TEST(FileSearchResults, CancelledRankingGivesNoRows)
{
    std::stop_source source;
    // Stopping before the call makes the outcome independent of timing. Cancellation leaves by
    // exception, which a caller can tell apart from an empty result.
    source.request_stop();
    const auto snapshot = snapshotOf("/p", {"a.md"});
    EXPECT_THROW(FileSearchResults::rows("a", {"/r/a.md"}, &snapshot, source.get_token()), std::system_error);
}

}  // namespace
