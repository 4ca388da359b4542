/*
 * Compares the block HTML made from small Markdown documents with exact expected text, so a
 * changed attribute, newline or icon path fails a row. The constants and src build the repeated
 * parts of that text, while the line numbers in the rows are worked out by hand from the Markdown.
 * Further tests call the escaping functions directly and check the article normaliser, which must
 * hide some differences and keep others.
 */
#include "RenderTestSupport.h"

#include "render/EscapingHTMLFormatter.h"
#include "render/HTMLEscaping.h"
#include "render/MarkdownHTMLHighlight.h"

#include <gtest/gtest.h>

namespace sorvane::render {
namespace {

using test::formatMarkdown;

const std::string marker = "<div class=\"md-source-blank-line\" aria-hidden=\"true\"></div>\n";

struct BlockCase {
    const char* name;
    std::string markdown;
    std::string expected;
    int offset = 0;
};

class FormatterBlocksTest : public ::testing::TestWithParam<BlockCase> {};

TEST_P(FormatterBlocksTest, WritesBlockHTML)
{
    test::FormatSettings settings;
    settings.sourceLineOffset = GetParam().offset;
    EXPECT_EQ(formatMarkdown(GetParam().markdown, settings), GetParam().expected);
}

// Builds the three position attributes in the order the formatter writes them, led by a space so
// that the result can follow a tag name directly. Lines count from 1, and the end line belongs to
// the block.
std::string src(int s, int e)
{
    return " data-source-line=\"" + std::to_string(s) + "\" data-source-start=\"" + std::to_string(s) +
           "\" data-source-end=\"" + std::to_string(e) + "\"";
}

const std::string noteIcon =
    "<svg class=\"markdown-alert-icon\" viewBox=\"0 0 16 16\" width=\"16\" height=\"16\" aria-hidden=\"true\"><path "
    "d=\"M0 8a8 8 0 1 1 16 0A8 8 0 0 1 0 8Zm8-6.5a6.5 6.5 0 1 0 0 13 6.5 6.5 0 0 0 0-13ZM6.5 7.75A.75.75 0 0 1 "
    "7.25 7h1a.75.75 0 0 1 .75.75v2.75h.25a.75.75 0 0 1 0 1.5h-2a.75.75 0 0 1 0-1.5h.25v-2h-.25a.75.75 0 0 "
    "1-.75-.75ZM8 6a1 1 0 1 1 0-2 1 1 0 0 1 0 2Z\"></path></svg>";

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatterBlocksTest,
    ::testing::Values(
        BlockCase{"two_blank_lines_before_first_block", "\n\npara\n", marker + marker + "<p" + src(3, 3) + ">para</p>\n"},
        BlockCase{"adjacent_blocks_get_no_marker", "# a\nb\n", "<h1" + src(1, 1) + ">a</h1>\n<p" + src(2, 2) + ">b</p>\n"},
        BlockCase{"three_blank_lines_one_with_spaces", "a\n\n \t\n\nb\n",
                  "<p" + src(1, 1) + ">a</p>\n" + marker + marker + marker + "<p" + src(5, 5) + ">b</p>\n"},
        BlockCase{"blank_lines_inside_quote_get_none", "> a\n>\n> b\n",
                  "<blockquote" + src(1, 3) + ">\n<p" + src(1, 1) + ">a</p>\n<p" + src(3, 3) + ">b</p>\n</blockquote>\n"},
        BlockCase{"offset_shifts_lines", "\nx\ny\n", marker + "<p" + src(6, 7) + ">x\ny</p>\n", 4},
        BlockCase{"end_at_column_zero_is_previous_line", "- a\n- b\n\nc\n",
                  "<ul" + src(1, 2) + ">\n<li" + src(1, 1) + "><p" + src(1, 1) + ">a</p>\n</li>\n<li" + src(2, 2) +
                      "><p" + src(2, 2) + ">b</p>\n</li>\n</ul>\n" + marker + "<p" + src(4, 4) + ">c</p>\n"},
        BlockCase{"heading_escapes_text", "### a < b\n", "<h3" + src(1, 1) + ">a &lt; b</h3>\n"},
        BlockCase{"thematic_break", "***\n", "<hr" + src(1, 1) + " />\n"},
        BlockCase{"html_block_verbatim", "<div align=\"center\">\n  <b>x</b>\n</div>\n",
                  "<div align=\"center\">\n  <b>x</b>\n</div>\n"},
        BlockCase{"warning_alert_with_body", "> [!WARNING]\n> Mind the gap\n",
                  "<div class=\"markdown-alert markdown-alert-warning\">\n<p class=\"markdown-alert-title\"><svg "
                  "class=\"markdown-alert-icon\" viewBox=\"0 0 16 16\" width=\"16\" height=\"16\" "
                  "aria-hidden=\"true\"><path d=\"M6.457 1.047c.659-1.234 2.427-1.234 3.086 0l6.082 11.378A1.75 1.75 0 0 "
                  "1 14.082 15H1.918a1.75 1.75 0 0 1-1.543-2.575Zm1.763.707a.25.25 0 0 0-.44 0L1.698 13.132a.25.25 0 0 0 "
                  ".22.368h12.164a.25.25 0 0 0 .22-.368Zm.53 3.996v2.5a.75.75 0 0 1-1.5 0v-2.5a.75.75 0 0 1 1.5 0ZM9 11a1 "
                  "1 0 1 1-2 0 1 1 0 0 1 2 0Z\"></path></svg> Warning</p>\n<p>Mind the gap</p>\n</div>\n"},
        BlockCase{"note_alert_alone", "> [!NOTE]\n",
                  "<div class=\"markdown-alert markdown-alert-note\">\n<p class=\"markdown-alert-title\">" + noteIcon +
                      " Note</p>\n</div>\n"},
        BlockCase{"marker_prefix_only_counts", "> [!note]s\n",
                  "<div class=\"markdown-alert markdown-alert-note\">\n<p class=\"markdown-alert-title\">" + noteIcon +
                      " s</p>\n</div>\n"},
        BlockCase{"unknown_marker_is_quote", "> [!NOTES]\n",
                  "<blockquote" + src(1, 1) + ">\n<p" + src(1, 1) + ">[!NOTES]</p>\n</blockquote>\n"},
        BlockCase{"quote_starting_with_emphasis_is_quote", "> *[!NOTE]*\n",
                  "<blockquote" + src(1, 1) + ">\n<p" + src(1, 1) + "><em>[!NOTE]</em></p>\n</blockquote>\n"},
        // The title text after the marker shows its highlight and keeps its
        // tab, the same as the title's later inlines.
        BlockCase{"alert_title_keeps_highlight_marks",
                  MarkdownHighlightSource::markHighlights("> [!note] Do ==not==\tstop *==now==*\n"),
                  "<div class=\"markdown-alert markdown-alert-note\">\n<p class=\"markdown-alert-title\">" + noteIcon +
                      " Do <mark class=\"md-highlight\">not</mark>\tstop <em><mark class=\"md-highlight\">now</mark>"
                      "</em></p>\n</div>\n"},
        BlockCase{"alert_keeps_later_blocks_positions", "> [!note] Title\n>\n> - item\n",
                  "<div class=\"markdown-alert markdown-alert-note\">\n<p class=\"markdown-alert-title\">" + noteIcon +
                      " Title</p>\n<ul" + src(3, 3) + ">\n<li" + src(3, 3) + "><p" + src(3, 3) +
                      ">item</p>\n</li>\n</ul>\n</div>\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FormatterAlertTest, TipWithTitleHasNoBodyParagraph)
{
    const std::string html = formatMarkdown("> [!tip] Speed up\n");
    EXPECT_NE(html.find("markdown-alert-tip"), std::string::npos);
    EXPECT_NE(html.find("</svg> Speed up</p>\n</div>\n"), std::string::npos);
    // The title's own p tag has a class, so a p tag without attributes would mean a body paragraph
    // was written.
    EXPECT_EQ(html.find("<p>"), std::string::npos);
}

TEST(FormatterDocumentTest, EmptyDocumentAndRepeatedWalk)
{
    EXPECT_EQ(formatMarkdown(""), "");
    // Markers are written ahead of a block, so blank lines with no block after them leave no
    // trace.
    EXPECT_EQ(formatMarkdown("\n\n\n"), "");
}

struct EscapeCase {
    const char* name;
    const char* input;
    const char* text;
    const char* attribute;
};

class HTMLEscapingTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(HTMLEscapingTest, EscapesBothForms)
{
    EXPECT_EQ(escapeHTMLText(GetParam().input), GetParam().text);
    // The two forms part ways at the double quote, which is escaped in attributes alone. The
    // apostrophe stays as it is in both, so an escaped value belongs between double quotes.
    EXPECT_EQ(escapeHTMLAttribute(GetParam().input), GetParam().attribute);
}

// In the combining mark row the bytes CC 81 (U+0301) follow the less-than sign; code that took
// both as one character would leave the sign unescaped.
INSTANTIATE_TEST_SUITE_P(Cases, HTMLEscapingTest,
                         ::testing::Values(EscapeCase{"specials", "a<b>&\"c'", "a&lt;b&gt;&amp;\"c'", "a&lt;b&gt;&amp;&quot;c'"},
                                           EscapeCase{"combining_mark_after", "<\xCC\x81", "&lt;\xCC\x81", "&lt;\xCC\x81"},
                                           EscapeCase{"plain", "plain", "plain", "plain"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Registered under the plain suite name, while the rows above run as Cases/HTMLEscapingTest, so a
// filter on HTMLEscapingTest.* picks this test alone.
TEST(HTMLEscapingTest, TabsBecomeSpans)
{
    const std::string tab = "<span class=\"md-inline-tab\" aria-hidden=\"true\">&#9;</span>";
    EXPECT_EQ(escapeHTMLTextKeepingTabs("a\t<b"), "a" + tab + "&lt;b");
    EXPECT_EQ(escapeHTMLTextKeepingTabs("\t\t"), tab + tab);
}

}  // namespace
}  // namespace sorvane::render

#include "HTMLNormalization.h"

namespace sorvane::render {
namespace {

// The comparison form must keep real differences visible.
TEST(HTMLNormalizationTest, RemovesOnlyWhatOurFormatterAddsOnPurpose)
{
    using test::normalizeArticleHTML;
    // The formatter keeps paragraph tags inside tight list items, where plain CommonMark output
    // has none, so both forms must normalise alike.
    EXPECT_EQ(normalizeArticleHTML("<ul" + std::string(" data-source-line=\"1\"") + ">\n<li><p>a</p>\n</li>\n</ul>\n"),
              normalizeArticleHTML("<ul>\n<li>a</li>\n</ul>\n"));
    // The heading id goes, and curly quotes, the em dash and the ellipsis compare equal to their
    // typed forms.
    EXPECT_EQ(normalizeArticleHTML("<h2 id=\"md-heading-3\">“x” — y…</h2>"), normalizeArticleHTML("<h2>\"x\" --- y...</h2>"));
    EXPECT_EQ(normalizeArticleHTML("<pre><code class=\"language-c\"><span class=\"hljs-keyword\">int</span></code></pre>"),
              normalizeArticleHTML("<pre><code>int</code></pre>"));
    // From here on equality would be the failure: the element name, the link target and a blank
    // line inside code are real differences.
    EXPECT_NE(normalizeArticleHTML("<p>a<em>b</em></p>"), normalizeArticleHTML("<p>a<strong>b</strong></p>"));
    EXPECT_NE(normalizeArticleHTML("<p><a href=\"x\">y</a></p>"), normalizeArticleHTML("<p><a href=\"z\">y</a></p>"));
    EXPECT_NE(normalizeArticleHTML("<pre><code>a\n\nb</code></pre>"), normalizeArticleHTML("<pre><code>a\nb</code></pre>"));
}

}  // namespace
}  // namespace sorvane::render
