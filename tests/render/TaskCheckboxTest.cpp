#include "render/TaskCheckbox.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace sorvane::render {
namespace {

struct TaskBoxCase {
    const char* name;
    std::string markdown;
    std::int64_t line;
    bool checked;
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
        TaskBoxCase{"lone_cr_is_not_a_line_break", "x\r- [ ] b", 2, true, std::nullopt},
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

}  // namespace
}  // namespace sorvane::render
