/*
 * Checks the HTML written for tables and the code that reads a table's cells from its source
 * lines. One test compares a whole table exactly, a parameterised suite looks for fragments that
 * must or must not appear, and the last two call MarkdownTableSource and the formatter's
 * line-break pass directly. Both sides have to split a row at the same pipes, since a written cell
 * carries the Markdown that was read for it.
 */
#include "RenderTestSupport.h"

#include "render/EscapingHTMLFormatter.h"
#include "render/MarkdownTableSource.h"

#include <gtest/gtest.h>

namespace sorvane::render {
namespace {

TEST(FormatterTablesTest, WritesCellsWithTheirSource)
{
    const std::string html = test::formatMarkdown("x\n\n| Name | Size |\n|:-----|-----:|\n| a.txt | 4 KB |\n");
    // Cuts from the table to the end of the page: the paragraph before it is not compared, but
    // extra output behind the table would fail the test.
    const std::string table = html.substr(html.find("<table"));
    EXPECT_EQ(table,
              "<table data-source-line=\"3\" data-source-start=\"3\" data-source-end=\"5\">\n<thead>\n<tr>\n"
              "<th data-table-row=\"0\" data-table-column=\"0\" data-table-markdown=\"Name\" align=\"left\">Name</th>\n"
              "<th data-table-row=\"0\" data-table-column=\"1\" data-table-markdown=\"Size\" align=\"right\">Size</th>\n"
              "</tr>\n</thead>\n<tbody>\n<tr>\n"
              "<td data-table-row=\"1\" data-table-column=\"0\" data-table-markdown=\"a.txt\" align=\"left\">a.txt</td>\n"
              "<td data-table-row=\"1\" data-table-column=\"1\" data-table-markdown=\"4 KB\" align=\"right\">4 KB</td>\n"
              "</tr>\n</tbody>\n</table>\n");
}

struct TableCase {
    const char* name;
    std::string markdown;
    std::vector<std::string> present;
    std::vector<std::string> absent = {};
};

class FormatterTableCasesTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(FormatterTableCasesTest, Writes)
{
    const std::string html = test::formatMarkdown(GetParam().markdown);
    // Each fragment is searched for from the start of the page, so their order in the row does not
    // matter.
    for (const auto& p : GetParam().present) EXPECT_NE(html.find(p), std::string::npos) << p << "\n" << html;
    for (const auto& a : GetParam().absent) EXPECT_EQ(html.find(a), std::string::npos) << a << "\n" << html;
}

// In row_span_marker the caret joins the cell above, which gets rowspan 2, and z is numbered
// column 0 because only written cells are counted. In column_span_marker two pipes side by side
// widen x to two columns and y becomes column 1, while a space between the pipes makes an ordinary
// empty cell. In cjk_line_breaks a break may follow the comma and stand on the outer side of the
// brackets, but the closing marks stay with the word before them.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatterTableCasesTest,
    ::testing::Values(
        TableCase{"head_only_has_no_body", "| a |\n|---|\n", {"</thead>\n</table>"}, {"tbody"}},
        TableCase{"extra_body_cells_dropped", "| a |\n|---|\n| b | c |\n", {">b</td>"}, {">c<", "data-table-column=\"1\""}},
        TableCase{"short_delimiter_gives_no_markdown", "|a|b|\n|-|:-:|\n|c|d|\n", {"align=\"center\""},
                  {"data-table-markdown"}},
        TableCase{"table_in_quote_gives_no_markdown", "> | a |\n> |---|\n> | b |\n", {"<td data-table-row=\"1\""},
                  {"data-table-markdown"}},
        TableCase{"centered_column_everywhere", "| a |\n|:---:|\n| b |\n",
                  {"<th data-table-row=\"0\" data-table-column=\"0\" data-table-markdown=\"a\" align=\"center\">",
                   "<td data-table-row=\"1\" data-table-column=\"0\" data-table-markdown=\"b\" align=\"center\">"}},
        TableCase{"unaligned_column", "| a |\n|---|\n", {"data-table-markdown=\"a\">a</th>"}, {"align"}},
        TableCase{"cell_markdown_as_written", "| h |\n|---|\n| ==x== and $y$ \\| `c\\|d` |\n",
                  {"data-table-markdown=\"==x== and $y$ \\| `c\\|d`\""}},
        TableCase{"code_span_pipe_cells_line_up", "| a | b |\n|---|---|\n| `x|y` |\n",
                  {"data-table-column=\"0\" data-table-markdown=\"`x\">`x</td>",
                   "data-table-column=\"1\" data-table-markdown=\"y`\">y`</td>"}},

        TableCase{"cjk_line_breaks", "| h |\n|---|\n| 表头，说明（注）好。」 |\n",
                  {">表头，<wbr>说明<wbr>（注）<wbr>好。」</td>"}},
        TableCase{"row_span_marker", "| a | b |\n|---|---:|\n| x | y |\n| ^ | z |\n",
                  {"<td data-table-row=\"1\" data-table-column=\"0\" data-table-markdown=\"x\" rowspan=\"2\">x</td>",
                   // The covered cell keeps its place: z has its own source and column alignment.
                   "<td data-table-row=\"2\" data-table-column=\"0\" data-table-markdown=\"z\" align=\"right\">z</td>"},
                  {">^<"}},
        TableCase{"column_span_marker", "| a | b | c |\n|---|---|---|\n| x || y |\n",
                  {"<td data-table-row=\"1\" data-table-column=\"0\" data-table-markdown=\"x\" colspan=\"2\">x</td>",
                   "data-table-column=\"1\" data-table-markdown=\"y\">y</td>"}},
        TableCase{"spaced_empty_cell_is_no_span", "| a | b |\n|---|---|\n| x | |\n", {"data-table-column=\"1\""},
                  {"colspan"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MarkdownTableSourceTest, CellsKeepEscapedPipesAndCodeSpans)
{
    // A pipe in a code span splits the cell, as it does in the parser.
    EXPECT_EQ(MarkdownTableSource::cells("| a \\| b | `c|d` |"), (std::vector<std::string>{"a \\| b", "`c", "d`"}));
    // The first backslash escapes the second, so the pipe after them is a real separator.
    EXPECT_EQ(MarkdownTableSource::cells("| a \\\\| b |"), (std::vector<std::string>{"a \\\\", "b"}));
    EXPECT_EQ(MarkdownTableSource::cells("a|b"), (std::vector<std::string>{"a", "b"}));
    // The bytes are U+3000, the ideographic space, which is trimmed from a cell as an ASCII space
    // is.
    EXPECT_EQ(MarkdownTableSource::cells("|\xE3\x80\x80x\xE3\x80\x80|"), (std::vector<std::string>{"x"}));
    // One dash is too short for this reader though the parser takes it. That is why
    // short_delimiter_gives_no_markdown still expects a centred column but no cell Markdown.
    EXPECT_FALSE(MarkdownTableSource::alignments({"-", ":-:"}).has_value());
    EXPECT_EQ(MarkdownTableSource::alignments({":---", "---:", ":---:", "---"}),
              (std::vector<MarkdownTableSource::Alignment>{
                  MarkdownTableSource::Alignment::Left, MarkdownTableSource::Alignment::Right,
                  MarkdownTableSource::Alignment::Center, MarkdownTableSource::Alignment::None}));
    // A head row without a delimiter row is no table.
    EXPECT_FALSE(MarkdownTableSource::rows({"| a |"}).has_value());
    // The delimiter row is left out of the result, and the short body row is filled with an empty
    // cell up to the two columns of the head.
    EXPECT_EQ(MarkdownTableSource::rows({"| a | b |", "|---|---|", "| c |"}),
              (std::vector<std::vector<std::string>>{{"a", "b"}, {"c", ""}}));
}

TEST(TableLineBreaksTest, StartOfCellGetsNone)
{
    EscapingHTMLFormatter f;
    EXPECT_EQ(f.insertTableLineBreaks("（a）"), "（a）");
    // Forgets the character carried over from the call before, so that the next text counts as the
    // start of a cell again.
    f.tableCellPreviousScalar.reset();
    // Tags are passed over when looking at neighbours: the bracket follows x, and the break lands
    // behind the closing tag between them.
    EXPECT_EQ(f.insertTableLineBreaks("<b>x</b>（"), "<b>x</b><wbr>（");
}

}  // namespace
}  // namespace sorvane::render
