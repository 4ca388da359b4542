/*
 * Checks how an outline of Markdown headings reacts when text is fed to it again. The tests drive
 * an OutlineState through update and compare the OutlineRender it returns: rebuilt when the
 * headings or the file differ, patched when the same headings only moved, unchanged when nothing
 * did. Rows are shared pointers, so comparing pointers tells a kept row from a new one. Rows are
 * found by their index in document order, from 0.
 */
#include "panels/core/OutlineState.h"

#include <gtest/gtest.h>

namespace sorvane::panels {
namespace {

const std::optional<std::string> file = "file:///notes/a.md";

TEST(OutlineState, InsertedBodyLinePatchesLinesIntoTheSameRows)
{
    OutlineState state;
    ASSERT_EQ(state.update("# A\n\n## B\n", "a.md", file), OutlineRender::rebuilt);
    const std::shared_ptr<OutlineNode> b = state.findNode(1);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->sourceLine, 3);

    EXPECT_EQ(state.update("# A\n\nnew line\n\n## B\n", "a.md", file), OutlineRender::patched);
    EXPECT_EQ(state.findNode(1), b) << "the same row object";
    EXPECT_EQ(b->sourceLine, 5) << "a click now reports the new line";
    EXPECT_EQ(state.update("# A\n\nnew line\n\n## B\n", "a.md", file), OutlineRender::unchanged);
}

struct RebuildCase {
    const char* name;
    const char* next;
    const char* nextFile;
    std::optional<std::string> nextURL;
};

class OutlineRebuilds : public testing::TestWithParam<RebuildCase> {};

TEST_P(OutlineRebuilds, GivesNewRows)
{
    OutlineState state;
    state.update("# A\n## B\n", "a.md", file);
    // The copy keeps the old rows alive, so a new row cannot get the address of an old one and
    // pass for it.
    const auto before = state.roots();
    EXPECT_EQ(state.update(GetParam().next, GetParam().nextFile, GetParam().nextURL), OutlineRender::rebuilt);
    ASSERT_FALSE(state.roots().empty());
    EXPECT_NE(state.roots().front(), before.front());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutlineRebuilds,
    testing::Values(RebuildCase{"renamed_heading", "# A\n## C\n", "a.md", file},
                    RebuildCase{"added_heading", "# A\n## B\n## C\n", "a.md", file},
                    RebuildCase{"level_changed", "# A\n### B\n", "a.md", file},
                    RebuildCase{"same_headings_other_file", "# A\n## B\n", "a.md", std::string("file:///b/a.md")},
                    RebuildCase{"file_name_changed", "# A\n## B\n", "b.md", file}),
    [](const testing::TestParamInfo<RebuildCase>& info) { return std::string(info.param.name); });

TEST(OutlineState, AncestorsOfANestedHeadingFromTheTopDown)
{
    OutlineState state;
    state.update("# A\n## B\n### C\n# D\n", "a.md", file);
    // Row 2 is C, and the chain leaves C itself out. D is row 3 at the top level, so its chain is
    // empty, and an index past the end gives a null row.
    const auto chain = state.ancestors(2);
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0]->title, "A");
    EXPECT_EQ(chain[1]->title, "B");
    EXPECT_EQ(state.findNode(2)->title, "C");
    EXPECT_TRUE(state.ancestors(3).empty());
    EXPECT_FALSE(state.findNode(9));
    EXPECT_EQ(state.titleRow(), "a.md");
}

TEST(OutlineState, RenderedItemsMakeTheNextUpdateComputeAgain)
{
    OutlineState state;
    state.update("# A\n", "a.md", file);
    state.render({TOCItem{0, 1, "A", 4, {}}}, "a.md");
    EXPECT_EQ(state.update("# A\n", "a.md", file), OutlineRender::patched);
    EXPECT_EQ(state.findNode(0)->sourceLine, 1);
}

}  // namespace
}  // namespace sorvane::panels
