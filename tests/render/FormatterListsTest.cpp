/*
 * Checks how Markdown lists come out as HTML: numbering attributes, task boxes, and list lines
 * that the parser leaves inside a paragraph because they are indented too deep. The table of cases
 * runs through one parameterised body, which finds the expected fragments in order and then looks
 * for text that must not appear. Two further tests go below the HTML: one calls the formatter's
 * line reader on a chosen node, the other walks the parsed tree of a long generated list.
 */
#include "RenderTestSupport.h"

#include "render/EscapingHTMLFormatter.h"
#include "render/MarkdownParser.h"

#include <cmark-gfm-core-extensions.h>
#include <gtest/gtest.h>

namespace sorvane::render {
namespace {

// One row of the table. A row that leaves out absent checks only what must be there.
struct ListCase {
    const char* name;
    std::string markdown;
    std::vector<std::string> fragments;  // in this order
    std::vector<std::string> absent = {};
};

class FormatterListsTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(FormatterListsTest, WritesListHTML)
{
    const std::string html = test::formatMarkdown(GetParam().markdown);
    // Position just past the last match. It only moves forward, so the repeated li and p fragments
    // of tight_items_keep_paragraphs must be found at separate places.
    std::size_t at = 0;
    for (const std::string& fragment : GetParam().fragments) {
        const std::size_t found = html.find(fragment, at);
        // Has to stop the test on a miss: found would be npos, and adding the fragment's size
        // would wrap round to a small offset, so later fragments would be matched from near the
        // start again.
        ASSERT_NE(found, std::string::npos) << "missing `" << fragment << "` in\n" << html;
        at = found + fragment.size();
    }
    // Unwanted text is looked for in the whole page, not only behind the last fragment.
    for (const std::string& fragment : GetParam().absent) {
        EXPECT_EQ(html.find(fragment), std::string::npos) << "unexpected `" << fragment << "` in\n" << html;
    }
}

// One step stands for four columns of indent. The expected strings put one before a line indented
// by four and two before a line indented by eight.
const std::string step = "<span class=\"md-source-list-indent-step\">";
const std::string bulletMarker = "<span class=\"md-source-list-marker\" aria-hidden=\"true\">\xE2\x80\xA2</span>";
// Opening tag of a list line that covers a single source line, so all three attributes carry the
// same number. Callers add the closing spans themselves.
std::string listLine(int line)
{
    const std::string s = std::to_string(line);
    return "<span class=\"md-source-list-line\" role=\"listitem\" data-source-line=\"" + s + "\" data-source-start=\"" +
           s + "\" data-source-end=\"" + s + "\">";
}

// The lambda at the end turns the names into gtest names, so they must be unique and hold only
// letters, digits and underscores. In digits_from_98_with_three_items the last number is 98 + 3 -
// 1 = 100, three digits wide. In deep_indented_bullet_line eight spaces give two steps, so three
// closing spans end the line and both steps. A tab runs to the next multiple of four columns, so a
// tab alone and two spaces with a tab both give one step.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatterListsTest,
    ::testing::Values(
        ListCase{"start_one_has_no_start", "1. a\n", {"<ol data-source-line"}, {" start=\""}},
        ListCase{"start_zero_written", "0. a\n", {"<ol start=\"0\" data-source-line"}},
        ListCase{"digits_from_98_with_three_items", "98. a\n99. b\n100. c\n", {"<ol start=\"98\" data-xqv-digits=\"3\""}},
        ListCase{"digits_capped_at_nine", "123456789. a\n", {"data-xqv-digits=\"9\""}},
        ListCase{"task_item_ticked", "- [X] done\n",
                 {"<li class=\"task-list-item\" data-source-line=\"1\" data-source-start=\"1\" data-source-end=\"1\">"
                  "<input type=\"checkbox\" class=\"task-list-item-checkbox\" disabled=\"\" checked=\"\" /> <p"}}, 
        ListCase{"task_item_open", "- [ ] todo\n",
                 {"<input type=\"checkbox\" class=\"task-list-item-checkbox\" disabled=\"\" /> <p"}, {"checked"}},
        ListCase{"task_items_in_a_block_quote", "> - [x] done\n> - [ ] open\n",
                 {"<li class=\"task-list-item\" data-source-line=\"1\"",
                  "class=\"task-list-item-checkbox\" disabled=\"\" checked=\"\" /> <p", ">done</p>",
                  "<li class=\"task-list-item\" data-source-line=\"2\"", "disabled=\"\" /> <p", ">open</p>"},
                 {"[x]", "[ ]"}},
        // Each item reads its own line's box, lines counted as the parser counts them.
        ListCase{"quoted_task_items_after_a_lone_cr", "a\rb\n\n> - [x] done\n> - [ ] open\n",
                 {"<li class=\"task-list-item\" data-source-line=\"4\"", "checked=\"\" /> <p", ">done</p>",
                  "<li class=\"task-list-item\" data-source-line=\"5\"", "disabled=\"\" /> <p", ">open</p>"}},
        ListCase{"ordered_task_item_in_nested_quotes", "> > 3. [X] deep\n", {"checked=\"\" /> <p", ">deep</p>"}, {"[X]"}},
        ListCase{"quoted_box_without_space_is_text", "> - [x]done\n", {">[x]done</p>"}, {"task-list-item"}},
        ListCase{"quoted_box_on_a_later_line_is_text", "> - a\n>   [x] b\n", {"[x] b"}, {"task-list-item"}},
        ListCase{"tight_items_keep_paragraphs", "- a\n- b\n", {"<li", "><p", ">a</p>", "<li", "><p", ">b</p>"}},
        ListCase{"deep_indented_bullet_line", "- a\n        - b\n",
                 {">a", step + step + listLine(2) + bulletMarker + "b</span></span></span></p>"}, {"<br"}},
        ListCase{"deep_indented_task_line", "- a\n        - [x] done\n",
                 {step + step + listLine(2) +
                  "<span class=\"md-source-list-marker md-source-task-marker\"><input type=\"checkbox\" "
                  "class=\"task-list-item-checkbox\" disabled=\"\" checked=\"\" /></span>done</span>"}},
        ListCase{"ordered_line_four_spaces", "- a\n    2. next\n",
                 {step + listLine(2) + "<span class=\"md-source-list-marker\" aria-hidden=\"true\">2.</span>next"}},
        ListCase{"two_spaces_is_plain_break", "- a\n  2. next\n", {"a\n2. next"}, {"md-source-list-line"}},
        ListCase{"tab_counts_four_columns", "- a\n\t2. b\n", {">a" + step + listLine(2)}},
        ListCase{"spaces_then_tab_count_four", "- a\n  \t2. b\n", {">a" + step + listLine(2)}},
        ListCase{"marker_needs_space", "- a\n        -b\n", {"a\n-b"}, {"md-source-list-line"}},
        ListCase{"two_lines_in_a_row", "- a\n        - b\n        - c\n",
                 {listLine(2), "b</span></span></span>", listLine(3), "c</span></span></span></p>"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Calls the line reader without visiting the document, so the source lines and the list depth are
// filled in by hand first.
TEST(SourceIndentedListLineTest, ReadsMarkerPrefixAndDepth)
{
    const std::string text = "- a\n\t\t+   [ ]  task";
    const MarkdownDocument doc = parseMarkdown(text);
    EscapingHTMLFormatter f;
    f.sourceLines = splitSourceLines(text);
    // The parser got the text unchanged, so both sets of lines are the same here. They differ when
    // a pass rewrites the text before parsing.
    f.parsedSourceLines = f.sourceLines;
    f.listDepth = 1;
    // Goes down from the document through the list and the item to its paragraph.
    cmark_node* paragraph = cmark_node_first_child(cmark_node_first_child(cmark_node_first_child(doc.get())));
    cmark_node* afterBreak = cmark_node_next(cmark_node_next(cmark_node_first_child(paragraph)));
    ASSERT_NE(afterBreak, nullptr);
    const auto line = f.sourceIndentedListLine(afterBreak);
    ASSERT_TRUE(line.has_value());
    // The line is number 2, and its two tabs make eight columns, hence two steps. A plus is shown
    // with the same bullet as a dash, and the prefix runs from the marker over the box to the
    // first letter of the text.
    EXPECT_EQ(*line, (EscapingHTMLFormatter::SourceIndentedListLine{2, 2, "\xE2\x80\xA2", "+   [ ]  ", false}));
}

// A long quoted task list with every kind of line end, nested quotes and
// ordered items: each item still reads the box on its own line.
TEST(QuotedTaskListTest, EveryItemOfALongListReadsItsOwnBox)
{
    // Quotes, markers, boxes, line ends and blank lines repeat their pattern after 84 items, the
    // least common multiple of 4, 3, 2 and 7, so 3000 items run through it many times.
    constexpr int kItems = 3000;
    const char* const lineEnds[] = {"\n", "\r\n", "\r"};
    std::string text;
    for (int i = 0; i < kItems; ++i) {
        text += i % 4 == 0 ? "> > " : "> ";
        text += i % 3 ? "- " : "2. ";
        text += i % 2 ? "[x] task " : "[ ] task ";
        text += std::to_string(i) + lineEnds[i % 3];
        // The second line end makes a blank line outside the quote, which closes it. The next item
        // then starts a new quote and a new list.
        if (i % 7 == 0) text += lineEnds[i % 3];
    }
    const MarkdownDocument doc = parseMarkdown(text);
    std::vector<cmark_node*> items;
    cmark_iter* iter = cmark_iter_new(doc.get());
    for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        cmark_node* node = cmark_iter_get_node(iter);
        // The iterator reports a container on the way in and again on the way out. Taking only the
        // way in gives each item once, in source order.
        if (event == CMARK_EVENT_ENTER && cmark_node_get_type(node) == CMARK_NODE_ITEM) items.push_back(node);
    }
    cmark_iter_free(iter);
    // The loop below pairs node i with generated item i, so the counts have to match before it may
    // index.
    ASSERT_EQ(items.size(), static_cast<std::size_t>(kItems));
    for (int i = 0; i < kItems; ++i) {
        cmark_node* item = items[static_cast<std::size_t>(i)];
        ASSERT_STREQ(cmark_node_get_type_string(item), "tasklist") << "item " << i;
        EXPECT_EQ(cmark_gfm_extensions_get_tasklist_item_checked(item), i % 2 == 1) << "item " << i;
        // Item, paragraph, first text. The literal compared below starts at the word task, so the
        // box must have been taken out of it.
        cmark_node* text = cmark_node_first_child(cmark_node_first_child(item));
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(cmark_node_get_literal(text), ("task " + std::to_string(i)).c_str()) << "item " << i;
    }
}

}  // namespace
}  // namespace sorvane::render
