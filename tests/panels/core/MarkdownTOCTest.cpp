/*
 * Checks the outline built from Markdown text: a forest of items whose ids count up from 0 in
 * document order and whose source lines count from 1. The table compares whole trees, so a wrong
 * id, level, title, line or parent fails its case. That relies on equality reaching into the
 * children, which a separate test checks together with the hash. The last test walks a mixed
 * forest and expects the ids in unbroken order.
 */
#include "panels/core/MarkdownTOC.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorvane::panels {
namespace {

// Leaving out the children gives a leaf, which keeps the expected trees short.
TOCItem item(std::int64_t id, std::int64_t level, std::string title, std::int64_t line,
             std::vector<TOCItem> children = {})
{
    return TOCItem{id, level, std::move(title), line, std::move(children)};
}

struct TOCCase {
    const char* name;
    const char* markdown;
    std::vector<TOCItem> expected;
};

class TOCItems : public testing::TestWithParam<TOCCase> {};

TEST_P(TOCItems, BuildsTheTree) { EXPECT_EQ(MarkdownTOC::items(GetParam().markdown), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, TOCItems,
    testing::Values(
        TOCCase{"empty", "", {}},
        TOCCase{"no_headings", "text\n\n- list\n", {}},
        TOCCase{"deeper_then_between",
                "# A\n### B\n## C\n",
                {item(0, 1, "A", 1, {item(1, 3, "B", 2), item(2, 2, "C", 3)})}},
        TOCCase{"deeper_first_stays_top", "### A\n# B\n", {item(0, 3, "A", 1), item(1, 1, "B", 2)}},
        TOCCase{"shallower_later_is_sibling",
                "## A\n## B\n# C\n",
                {item(0, 2, "A", 1), item(1, 2, "B", 2), item(2, 1, "C", 3)}},
        TOCCase{"skipped_level_direct_child", "# A\n### B\n", {item(0, 1, "A", 1, {item(1, 3, "B", 2)})}},
        TOCCase{"in_quote_and_list",
                "# A\n\n> ## Q\n\n- ### L\n",
                {item(0, 1, "A", 1, {item(1, 2, "Q", 3, {item(2, 3, "L", 5)})})}},
        TOCCase{"after_front_matter", "---\na: 1\nb: 2\n---\n# T\n", {item(0, 1, "T", 5)}},
        TOCCase{"without_front_matter", "# T\n", {item(0, 1, "T", 1)}},
        TOCCase{"title_from_inlines",
                "# Word `code` *em* [link](http://x) ![alt](i.png)\n",
                {item(0, 1, "Word code em link alt", 1)}},
        TOCCase{"setext_two_lines", "\nFirst\nsecond\n===\n", {item(0, 1, "First second", 2)}},
        TOCCase{"setext_hyphens", "Sub\n---\n", {item(0, 2, "Sub", 1)}},
        TOCCase{"fenced_code_is_not_heading", "```\n# no\n```\n# yes\n", {item(0, 1, "yes", 4)}},
        TOCCase{"closing_sequence_dropped", "## Title ##\n", {item(0, 2, "Title", 1)}},
        TOCCase{"raw_html_heading_not_listed", "<h2>raw</h2>\n\n# A\n", {item(0, 1, "A", 3)}},
        TOCCase{"entities", "# a &amp; b \\*\n", {item(0, 1, "a & b *", 1)}},
        TOCCase{"setext_hard_break", "a\\\nb\n===\n", {item(0, 1, "a\nb", 1)}},
        TOCCase{"inline_html_kept", "# a <b>x</b>\n", {item(0, 1, "a <b>x</b>", 1)}},
        TOCCase{"empty_heading", "#\n", {item(0, 1, "", 1)}},
        TOCCase{"display_math_is_not_heading",
                "# A\n\n$$\n# not\n$$\n\n\\[\n## nor\n\\]\n\n## B $x$\n",
                {item(0, 1, "A", 1, {item(1, 2, "B $x$", 11)})}},
        TOCCase{"bom_and_crlf", "\xEF\xBB\xBF# A\r\n## B\r\n", {item(0, 1, "A", 1, {item(1, 2, "B", 2)})}}),
    [](const testing::TestParamInfo<TOCCase>& info) { return std::string(info.param.name); });

TEST(TOCItem, EqualityAndHashCoverChildren)
{
    const TOCItem a = item(0, 1, "A", 1, {item(1, 2, "B", 2)});
    TOCItem b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(hashValue(a), hashValue(b));
    // Changes nothing but a nested child's line, so a comparison or hash that stopped at the top
    // item would miss it.
    b.children[0].sourceLine = 3;
    EXPECT_NE(a, b);
    EXPECT_NE(hashValue(a), hashValue(b));
}

TEST(MarkdownTOC, PreOrderVisitsIdsWithoutGap)
{
    // The levels 2, 1, 3, 4, 2, 1, 6 give three top items: a, then b holding c (with d inside) and
    // e, then f holding g.
    const auto forest = MarkdownTOC::items("## a\n# b\n### c\n#### d\n## e\n# f\n###### g\n");
    std::vector<std::int64_t> ids;
    // A lambda can't name itself, so it is passed in as self. The return type is written out
    // because it could not be deduced while the body calls itself.
    auto walk = [&](auto& self, const std::vector<TOCItem>& items) -> void {
        for (const TOCItem& i : items) {
            // The id is taken before the children are visited, which makes this a pre-order walk.
            ids.push_back(i.id);
            self(self, i.children);
        }
    };
    walk(walk, forest);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6}));
}

}  // namespace
}  // namespace sorvane::panels
