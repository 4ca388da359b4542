/*
 * Checks inline formatting on two levels. The first tables send Markdown through formatMarkdown
 * and compare the inside of the resulting paragraph, with flags for line breaks and for linking
 * bare addresses. The later tables stop at the parsed tree: they walk it with a cmark iterator,
 * pick nodes by kind and compare the source range of each with lines and columns counted by hand.
 * Those ranges must point at the text as it was typed, even where the library counts columns
 * differently or the node's text has changed.
 */
#include "RenderTestSupport.h"

#include "render/CmarkNodes.h"
#include "render/MarkdownParser.h"

#include <gtest/gtest.h>

namespace sorvane::render {
namespace {

struct InlineCase {
    const char* name;
    std::string markdown;
    std::string expectedParagraphContent;  // between "<p ...>" and "</p>"
    // With true a soft break stays a newline; with false it becomes a br tag followed by a
    // newline.
    bool strictLineBreaks = true;
    // Rows that want addresses linked must spell out both flags, as the values are given by
    // position.
    bool detectsBareURLs = false;
};

std::string paragraphContent(const std::string& html)
{
    // Finds the last "<p" and then the end of that tag, so the position attributes drop out and
    // paragraphs in quotes and lists work as well. The match is by prefix: a pre tag later in the
    // output would be taken for the paragraph.
    const std::size_t open = html.find('>', html.rfind("<p"));
    const std::size_t close = html.rfind("</p>");
    // Without a paragraph rfind gives npos, and the search from there gives npos too; the whole
    // HTML then comes back, so the failure message shows it.
    if (open == std::string::npos || close == std::string::npos) return html;
    return html.substr(open + 1, close - open - 1);
}

// Serves the three InlineCase tables below. Each table needs its own prefix as the first macro
// argument, or the test names would clash.
class FormatterInlineTest : public ::testing::TestWithParam<InlineCase> {};

TEST_P(FormatterInlineTest, WritesInlineHTML)
{
    test::FormatSettings settings;
    settings.strictLineBreaks = GetParam().strictLineBreaks;
    settings.detectsBareURLs = GetParam().detectsBareURLs;
    EXPECT_EQ(paragraphContent(test::formatMarkdown(GetParam().markdown, settings)),
              GetParam().expectedParagraphContent);
}

// Plain text shows a tab as this span, whereas a tab inside a code span stays raw.
const std::string tab = "<span class=\"md-inline-tab\" aria-hidden=\"true\">&#9;</span>";

// The first row splits its literal before c because c is a hex digit and would join the escape
// \x9C. In the raw HTML rows an address inside an a or textarea element stays text, abbr does not
// count as a, and a closing tag without an opening one changes nothing. The bytes 1C 1D and 1E 1F
// open and close a highlight. In the attribute rows, rainbow: 'extreme' parses as a link with a
// title, while key: value is no valid link and has to be recognised in the text.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatterInlineTest,
    ::testing::Values(
        InlineCase{"text_escapes_but_keeps_quotes", "a < b & \"c\"", "a &lt; b &amp; \xE2\x80\x9C" "c\xE2\x80\x9D"},
        InlineCase{"tab_between_words", "a\tb", "a" + tab + "b"},
        InlineCase{"soft_break_strict", "a\nb", "a\nb"},
        InlineCase{"soft_break_visible", "a\nb", "a<br />\nb", false},
        InlineCase{"hard_break_spaces", "a  \nb", "a<br />\nb"},
        InlineCase{"hard_break_backslash", "a\\\nb", "a<br />\nb"},
        InlineCase{"two_tildes_strike", "~~gone~~", "<del>gone</del>"},
        InlineCase{"one_tilde_stays", "~kept~", "~kept~"},
        InlineCase{"strike_on_indented_continuation_line", "a\n  ~~b~~", "a\n<del>b</del>"},
        InlineCase{"strike_in_quote_continuation", "> a\n>    ~~r~~", "a\n<del>r</del>"},
        InlineCase{"strike_in_list_continuation", "- a\n  ~~b~~", "a\n<del>b</del>"},
        InlineCase{"code_span_escaped_keeps_tabs", "`<a>\tb`", "<code>&lt;a&gt;\tb</code>"},
        InlineCase{"link_title_dropped", "[x](/u \"t\")", "<a href=\"/u\">x</a>"},
        InlineCase{"image_empty_alt_no_title", "![](p.png)", "<img src=\"p.png\" alt=\"\" />"},
        InlineCase{"image_alt_plain_text_and_title", "![a *b*](p.png \"T\")", "<img src=\"p.png\" alt=\"a b\" title=\"T\" />"},
        InlineCase{"raw_link_excludes_bare_url", "<a href=\"x\">see https://e.com</a>",
                   "<a href=\"x\">see https://e.com</a>", true, true},
        InlineCase{"abbr_does_not_push_a", "<abbr>https://e.com</abbr>",
                   "<abbr><a href=\"https://e.com\">https://e.com</a></abbr>", true, true},
        InlineCase{"upper_case_tag_pushes", "<A HREF=\"x\">https://e.com</A>", "<A HREF=\"x\">https://e.com</A>", true, true},
        InlineCase{"closing_without_opening", "</a> https://e.com", "</a> <a href=\"https://e.com\">https://e.com</a>",
                   true, true},
        InlineCase{"long_closing_tag_pops", "<textarea>https://e.com</textarea          > https://f.com",
                   "<textarea>https://e.com</textarea          > <a href=\"https://f.com\">https://f.com</a>", true, true},
        InlineCase{"bare_url_capital_scheme", "see HTTPS://Example.com/x.",
                   "see <a href=\"HTTPS://Example.com/x\">HTTPS://Example.com/x</a>.", true, true},
        InlineCase{"no_linking_inside_markdown_link", "[https://a.com](https://b.com)",
                   "<a href=\"https://b.com\">https://a.com</a>", true, true},
        InlineCase{"no_scheme_not_linked", "www.example.com", "www.example.com", true, true},
        InlineCase{"highlight_markers_outside_link", "\x1C\x1Dhttps://e.com\x1E\x1F",
                   "<mark class=\"md-highlight\"><a href=\"https://e.com\">https://e.com</a></mark>", true, true},
        InlineCase{"bare_urls_off", "https://e.com", "https://e.com", true, false},
        InlineCase{"inline_attributes_from_link", "^[text](rainbow: 'extreme')",
                   "<span data-attributes=\"rainbow: 'extreme'\">text</span>"},
        InlineCase{"inline_attributes_from_text", "a ^[b *c*](key: value) d",
                   "a <span data-attributes=\"key: value\">b <em>c</em></span> d"},
        InlineCase{"inline_attributes_escape_quotes", "^[x](k: \"v\")", "<span data-attributes=\"k: &quot;v&quot;\">x</span>"}),
    [](const auto& info) { return std::string(info.param.name); });

// An escaped or referenced caret or bracket is text: no attribute span.
INSTANTIATE_TEST_SUITE_P(
    InlineAttributesAsWritten, FormatterInlineTest,
    ::testing::Values(
        InlineCase{"escaped_caret_before_link", "\\^[a](b)", "^<a href=\"b\">a</a>"},
        InlineCase{"referenced_caret_before_link", "&#94;[a](b)", "^<a href=\"b\">a</a>"},
        InlineCase{"escaped_caret_before_text", "x \\^[a](k: v) y", "x ^[a](k: v) y"},
        InlineCase{"escaped_bracket_after_caret", "x ^\\[a\\](k: v) y", "x ^[a](k: v) y"},
        InlineCase{"escaped_backslash_then_caret", "\\\\^[a](b)", "\\<span data-attributes=\"b\">a</span>"},
        InlineCase{"caret_on_indented_line", "x\n  ^[a](b)", "x\n<span data-attributes=\"b\">a</span>"},
        InlineCase{"caret_on_quoted_line", "> x\n>  y ^[t](k: v)", "x\ny <span data-attributes=\"k: v\">t</span>"},
        InlineCase{"autolink_text_is_its_address", "<http://a.com/^[a](b)>",
                   "<a href=\"http://a.com/^[a](b)\">http://a.com/^[a](b)</a>"},
        InlineCase{"caret_after_curly_quotes", "\"q\" ^[t](k: v)",
                   "\xE2\x80\x9Cq\xE2\x80\x9D <span data-attributes=\"k: v\">t</span>"}),
    [](const auto& info) { return std::string(info.param.name); });

// Smart punctuation turns "--", "---", "..." and straight quotes into other
// characters; a bare address keeps them as typed, in its target and its text,
// while the text around it keeps its typographic forms.
INSTANTIATE_TEST_SUITE_P(
    BareURLsAsTyped, FormatterInlineTest,
    ::testing::Values(
        InlineCase{"two_hyphens", "see http://a.com/a--b now",
                   "see <a href=\"http://a.com/a--b\">http://a.com/a--b</a> now", true, true},
        InlineCase{"three_hyphens", "http://a.com/a---b", "<a href=\"http://a.com/a---b\">http://a.com/a---b</a>", true,
                   true},
        InlineCase{"five_hyphens", "http://a.com/a-----b", "<a href=\"http://a.com/a-----b\">http://a.com/a-----b</a>",
                   true, true},
        InlineCase{"apostrophe", "https://e.org/wiki/Don't_Stop -- here",
                   "<a href=\"https://e.org/wiki/Don't_Stop\">https://e.org/wiki/Don't_Stop</a> \xE2\x80\x93 here", true,
                   true},
        InlineCase{"trailing_ellipsis_outside", "see http://a.com/x...",
                   "see <a href=\"http://a.com/x\">http://a.com/x</a>\xE2\x80\xA6", true, true},
        InlineCase{"inner_full_stops", "http://a.com/x...y", "<a href=\"http://a.com/x...y\">http://a.com/x...y</a>", true,
                   true},
        InlineCase{"typed_en_dash_kept", "https://e.org/wiki/Michelson\xE2\x80\x93Morley",
                   "<a href=\"https://e.org/wiki/Michelson\xE2\x80\x93Morley\">https://e.org/wiki/"
                   "Michelson\xE2\x80\x93Morley</a>",
                   true, true},
        InlineCase{"escaped_hyphens", "http://a.com/a\\-\\-b", "<a href=\"http://a.com/a--b\">http://a.com/a--b</a>", true,
                   true},
        InlineCase{"after_reference", "&amp; \"q\" http://a.com/?a=1&amp;b--c&#x41;--d",
                   "&amp; \xE2\x80\x9Cq\xE2\x80\x9D <a href=\"http://a.com/?a=1&amp;b--cA--d\">"
                   "http://a.com/?a=1&amp;b--cA--d</a>",
                   true, true},
        InlineCase{"quote_continuation_line", "> a\n>   http://a.com/a--b",
                   "a\n<a href=\"http://a.com/a--b\">http://a.com/a--b</a>", true, true},
        InlineCase{"before_tilde_ending_the_paragraph", "see http://a.com/a--b~",
                   "see <a href=\"http://a.com/a--b\">http://a.com/a--b</a>~", true, true},
        InlineCase{"inside_emphasis_and_highlight", "*\x1C\x1Dhttp://a.com/a--b\x1E\x1F*",
                   "<em><mark class=\"md-highlight\"><a href=\"http://a.com/a--b\">http://a.com/a--b</a></mark></em>",
                   true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// For inline nodes on indented continuation lines the corrected range must
// slice the node's own source text.
struct RangeCase {
    const char* name;
    std::string markdown;
    // The first node of this kind in document order is the one compared.
    NodeKind kind;
    // Start line, start column, end line and end column, counted from 1 with the end included:
    // after two spaces, ~~b~~ takes columns 3 to 7. A code span's range leaves out its backticks,
    // while an angle-bracket autolink's range takes in its brackets.
    SourceRange range;
};

class InlineRangeTest : public ::testing::TestWithParam<RangeCase> {};

// Returns the range of the matching node that comes after skip earlier matches. An all-zero range
// comes back when there is no such node or it has no range; as lines count from 1, that equals no
// expected value.
SourceRange firstRangeOf(cmark_node* root, NodeKind kind, int skip = 0)
{
    cmark_iter* iter = cmark_iter_new(root);
    cmark_event_type event;
    SourceRange found{};
    while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
        cmark_node* n = cmark_iter_get_node(iter);
        // Container nodes are met again on the way out, so the enter test keeps them from counting
        // twice. The order of the tests matters, as skip-- must run for matching nodes alone: with
        // skip = 1 the first match compares 1 and leaves 0, and the second compares 0 and is
        // taken.
        if (event == CMARK_EVENT_ENTER && nodeKind(n) == kind && skip-- == 0) {
            found = sourceRange(n).value_or(SourceRange{});
            break;
        }
    }
    // Both ways out of the loop come through here, which is why a match uses break and not return;
    // the iterator has to be freed by hand.
    cmark_iter_free(iter);
    return found;
}

TEST_P(InlineRangeTest, CorrectsContinuationLines)
{
    // Owns the tree whose root doc.get() lends out, so it must stay in scope while the nodes are
    // read.
    const MarkdownDocument doc = parseMarkdown(GetParam().markdown);
    EXPECT_EQ(firstRangeOf(doc.get(), GetParam().kind), GetParam().range);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InlineRangeTest,
    ::testing::Values(RangeCase{"indented_line", "a\n  ~~b~~", NodeKind::Strikethrough, {2, 3, 2, 7}},
                      RangeCase{"quote_with_spaces", "> q\n>    ~~r~~", NodeKind::Strikethrough, {2, 6, 2, 10}},
                      RangeCase{"image_after_spaces", "x\n   ![i](p.png)", NodeKind::Image, {2, 4, 2, 14}},
                      RangeCase{"lazy_line_in_quote", "> foo\n    bar", NodeKind::Text, {1, 3, 1, 5}},
                      RangeCase{"task_item_continuation", "- [ ] t\n  `v`", NodeKind::Code, {2, 4, 2, 4}},
                      RangeCase{"after_reference_definition", "[r]: /u\nbar", NodeKind::Text, {2, 1, 2, 3}},
                      // The content after definitions starts with a link, or
                      // with text that curled quotes changed.
                      RangeCase{"after_definition_link_first", "[r]: /u\n[Home](i.md) and `c`", NodeKind::Text,
                                {2, 2, 2, 5}},
                      RangeCase{"after_definition_with_title", "[a]: /x\n'u'\n'u'\n[a]", NodeKind::Text, {3, 1, 3, 3}},
                      RangeCase{"after_backslash_break", "a\\\n  ~~b~~", NodeKind::Strikethrough, {2, 3, 2, 7}},
                      // The library counts an angle-bracket autolink's own
                      // columns from the block's text, not from its line.
                      RangeCase{"autolink_on_continuation_line", "x\n<https://e.com>", NodeKind::Link, {2, 1, 2, 15}},
                      RangeCase{"emphasis_after_autolink_starting_a_line", "![a](i)\n<https://e.com> *b*",
                                NodeKind::Emphasis, {2, 17, 2, 19}},
                      RangeCase{"autolink_in_list_item", "- <https://e.com>", NodeKind::Link, {1, 3, 1, 17}},
                      RangeCase{"email_autolink_in_quote", "> q\n> <a@b.c>", NodeKind::Link, {2, 3, 2, 9}}),
    [](const auto& info) { return std::string(info.param.name); });

// Four spaces keep the dash from starting a list, so the second line continues the quoted
// paragraph without a quote marker and its text is "- bar", in columns 5 to 9.
TEST(InlineRangeTest, LazyContinuationKeepsItsOwnColumns)
{
    const MarkdownDocument doc = parseMarkdown("> foo\n    - bar");
    // Passing 1 skips the text foo on the first line.
    EXPECT_EQ(firstRangeOf(doc.get(), NodeKind::Text, 1), (SourceRange{2, 5, 2, 9}));
}

// Text nodes whose range the library gets wrong are moved to the nearest
// place where their text stands verbatim (the earlier of two as near), also
// when the line holds that text many times or nowhere.
struct TextRangesCase {
    const char* name;
    std::string markdown;
    // One entry for each text node, in document order, with columns counted as in RangeCase.
    std::vector<SourceRange> ranges;
};

class TextRangesTest : public ::testing::TestWithParam<TextRangesCase> {};

TEST_P(TextRangesTest, AnchorsEveryTextNode)
{
    const MarkdownDocument doc = parseMarkdown(GetParam().markdown);
    std::vector<SourceRange> ranges;
    cmark_iter* iter = cmark_iter_new(doc.get());
    for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        cmark_node* n = cmark_iter_get_node(iter);
        // A text node without a range still adds an all-zero entry, so it shows as a mismatch at
        // its own place and does not shift the entries after it.
        if (event == CMARK_EVENT_ENTER && nodeKind(n) == NodeKind::Text)
            ranges.push_back(sourceRange(n).value_or(SourceRange{}));
    }
    cmark_iter_free(iter);
    EXPECT_EQ(ranges, GetParam().ranges);
}

// In the first row each link's text is an escaped bracket. Seen from the backslash in column 2,
// the brackets in columns 1 and 3 are equally near, and the earlier one gives {1, 1, 1, 1}. In the
// second row the curled quotes stand nowhere in the source: the first text takes 9 bytes with
// them, yet its range covers the five typed columns 4 to 8. In the table row the backslash before
// the pipe still takes up a column, so the last text lands on 11 to 12.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextRangesTest,
    ::testing::Values(
        TextRangesCase{"escaped_brackets_in_links", "[\\[](x) [\\[](x) [\\[](x)",
                       {{1, 1, 1, 1}, {1, 8, 1, 8}, {1, 9, 1, 9}, {1, 16, 1, 16}, {1, 17, 1, 17}}},
        TextRangesCase{"curled_quotes_between_code_spans", "`a` \"b\" `a` \"b\" `a` \"b\"",
                       {{1, 4, 1, 8}, {1, 12, 1, 16}, {1, 20, 1, 23}}},
        TextRangesCase{"unmatched_backtick_runs", "`a` ``b `c` ``b", {{1, 4, 1, 4}, {1, 15, 1, 15}}},
        TextRangesCase{"after_escaped_pipe_in_cell", "| a |\n|---|\n| x\\|y `c` y |",
                       {{1, 3, 1, 3}, {3, 3, 3, 6}, {3, 11, 3, 12}}},
        TextRangesCase{"unmatched_run_after_code", "x``y``x ``` x", {{1, 1, 1, 1}, {1, 7, 1, 13}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvane::render
