/*
 * Checks settingTaskCheckbox, which takes Markdown text, a line number and a wanted state, and
 * answers the edited text or nullopt when that line has no box to set. The table compares the
 * whole answer, so a stray change elsewhere in the text fails as well. The last test reads a line
 * number out of the HTML that formatMarkdown writes and feeds it back into the edit, which ties
 * the page's line count to the edit's.
 */
#include "render/TaskCheckbox.h"

#include "RenderTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace sorvane::render {
namespace {

struct TaskBoxCase {
    // Ends up in the test's name through the lambda below, so it must be unique in the table and
    // hold only letters, digits and underscores.
    const char* name;
    std::string markdown;
    // Counted from 1. Zero, negative numbers and numbers past the end are valid input and expect
    // nullopt.
    std::int64_t line;
    bool checked;
    // The full text after the edit. A box already in the wanted state still expects the text, not
    // nullopt.
    std::optional<std::string> expected;
};

class SettingTaskCheckboxTest : public ::testing::TestWithParam<TaskBoxCase> {};

TEST_P(SettingTaskCheckboxTest, SetsOnlyThatBox)
{
    EXPECT_EQ(settingTaskCheckbox(GetParam().markdown, GetParam().line, GetParam().checked), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingTaskCheckboxTest,
    ::testing::Values(
        TaskBoxCase{"ticks_line_four", "# T\n\nintro\n- [ ] buy milk\n", 4, true, "# T\n\nintro\n- [x] buy milk\n"},
        TaskBoxCase{"clears_capital_x", "* [X] done", 1, false, "* [ ] done"},
        TaskBoxCase{"capital_x_ticked_again_is_lower", "* [X] done", 1, true, "* [x] done"},
        TaskBoxCase{"quoted_ordered", "> 1) [ ] quoted", 1, true, "> 1) [x] quoted"},
        TaskBoxCase{"nested_quotes", "> > - [ ] deep", 1, true, "> > - [x] deep"},
        TaskBoxCase{"indented_plus", "  + [x] indented", 1, false, "  + [ ] indented"},
        TaskBoxCase{"number_dot", "12. [ ] twelve", 1, true, "12. [x] twelve"},
        TaskBoxCase{"first_box_only", "- [ ] a [ ] b", 1, true, "- [x] a [ ] b"},
        TaskBoxCase{"crlf_kept", "- [ ] a\r\n- [ ] b\r\n", 2, true, "- [ ] a\r\n- [x] b\r\n"},
        // Lines are counted as the parser counts them (LF, CR LF, a lone CR),
        // since the page reports the parser's line numbers.
        TaskBoxCase{"lone_cr_is_a_line_break", "x\r- [ ] b", 2, true, "x\r- [x] b"},
        TaskBoxCase{"line_after_a_lone_cr", "a\rb\n- [ ] c\n- [ ] d", 3, true, "a\rb\n- [x] c\n- [ ] d"},
        TaskBoxCase{"last_line_without_feed", "a\n- [x] b", 2, false, "a\n- [ ] b"},
        TaskBoxCase{"line_without_box", "- [ ] a\ntail", 2, true, std::nullopt},
        TaskBoxCase{"no_space_after_marker", "-[ ] no space", 1, true, std::nullopt},
        TaskBoxCase{"other_box_character", "- [-] other", 1, true, std::nullopt},
        TaskBoxCase{"no_list_marker", "[ ] plain", 1, true, std::nullopt},
        TaskBoxCase{"line_zero", "- [ ] a", 0, true, std::nullopt},
        TaskBoxCase{"negative_line", "- [ ] a", -3, true, std::nullopt},
        TaskBoxCase{"past_the_end", "- [ ] a\n", 3, true, std::nullopt},
        TaskBoxCase{"empty_text_is_one_empty_line", "", 1, true, std::nullopt},
        TaskBoxCase{"same_state_answers_same_text", "- [x] a", 1, true, "- [x] a"}),
    [](const auto& info) { return std::string(info.param.name); });

// The line a task item's element carries is the line the edit changes.
TEST(SettingTaskCheckboxTest, TicksTheItemWhoseLineThePageReports)
{
    const std::string markdown = "a\rb\r\n\n- [ ] c\n- [ ] d\n";
    const std::string html = test::formatMarkdown(markdown);
    const std::size_t item = html.find("<li class=\"task-list-item\" data-source-line=\"");
    ASSERT_NE(item, std::string::npos) << html;
    const std::size_t digits = item + std::string_view("<li class=\"task-list-item\" data-source-line=\"").size();
    // std::stoi stops at the quote after the digits, so the rest of the page can stay in the
    // string.
    const int line = std::stoi(html.substr(digits));
    EXPECT_EQ(settingTaskCheckbox(markdown, line, true), "a\rb\r\n\n- [x] c\n- [ ] d\n") << html;
}

}  // namespace
}  // namespace sorvane::render
