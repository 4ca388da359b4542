/*
 * Checks the titles documentWindowTitles gives to a whole list of open files at once. Each row
 * pairs paths with the titles expected at the same positions, and one test body compares the two
 * lists whole, so order and length count too. A file name that has no namesake stands alone, while
 * namesakes gain as many trailing folders, in brackets, as it takes to separate them.
 */
#include "app/core/WindowTitles.h"

#include <gtest/gtest.h>

namespace sorvane::app {
namespace {

using Files = std::vector<std::optional<std::filesystem::path>>;
using Titles = std::vector<std::optional<std::string>>;

struct TitleCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold just
    // letters, digits and underscores.
    const char* name;
    // An empty entry is a window without a file, and the title at the same index is then empty
    // too.
    Files files;
    Titles titles;
};

class WindowTitlesTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(WindowTitlesTest, tellsNamesakesApart) {
    EXPECT_EQ(documentWindowTitles(GetParam().files), GetParam().titles);
}

// In the row with three namesakes, the first two share the folder x, so they go one level up to
// a/x and b/x, while the third is already told apart by c.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowTitlesTest,
    ::testing::Values(
        TitleCase{"lastFolderDiffers",
                  {"/notes/a/README.md", "/notes/b/README.md"},
                  {"README.md (a)", "README.md (b)"}},
        TitleCase{"lastFoldersAgree",
                  {"/x/docs/README.md", "/y/docs/README.md"},
                  {"README.md (x/docs)", "README.md (y/docs)"}},
        TitleCase{"loneNameStaysPlain", {"/x/docs/README.md", "/x/docs/notes.md"}, {"README.md", "notes.md"}},
        TitleCase{"fileInTheRootFolder",
                  {"/README.md", "/x/docs/README.md"},
                  {"README.md ()", "README.md (docs)"}},
        TitleCase{"oneFolderDeepAgainstTheSameFolderDeeper",
                  {"/docs/README.md", "/x/docs/README.md"},
                  {"README.md (docs)", "README.md (x/docs)"}},
        TitleCase{"twoWindowsOnOneFile",
                  {"/notes/a/README.md", "/notes/a/README.md"},
                  {"README.md (a)", "README.md (a)"}},
        TitleCase{"twoWindowsOnOneFileBesideANamesake",
                  {"/x/docs/README.md", "/x/docs/README.md", "/y/docs/README.md"},
                  {"README.md (x/docs)", "README.md (x/docs)", "README.md (y/docs)"}},
        TitleCase{"windowsWithoutAFileKeepTheirTitles",
                  {std::nullopt, "/notes/a/README.md", std::nullopt},
                  {std::nullopt, "README.md", std::nullopt}},
        TitleCase{"namesCompareWithCase", {"/a/readme.md", "/b/README.md"}, {"readme.md", "README.md"}},
        TitleCase{"threeNamesakesEachTakeWhatTheyNeed",
                  {"/p/a/x/README.md", "/p/b/x/README.md", "/p/c/README.md"},
                  {"README.md (a/x)", "README.md (b/x)", "README.md (c)"}},
        // Names need not be UTF-8; a menu label must be.
        TitleCase{"nameThatIsNotUtf8", {"/a/caf\xE9.md"}, {"caf\xEF\xBF\xBD.md"}},
        TitleCase{"folderThatIsNotUtf8",
                  {"/\xFF/README.md", "/b/README.md"},
                  {"README.md (\xEF\xBF\xBD)", "README.md (b)"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvane::app
