/*
 * Writes tables as HTML, with position data on the written cells and extra places where lines may
 * break beside CJK punctuation. visitTable loads the alignments and source rows, writes the head
 * itself and hands the body rows on; visitTableCell relies on that state and on the column
 * counters reset per row. Cell text comes through appendTableLineBreaks, which remembers the last
 * character in tableCellPreviousScalar, so that a break can also be placed between two
 * neighbouring text nodes.
 */
#include "render/EscapingHTMLFormatter.h"

#include "render/HTMLEscaping.h"
#include "render/MarkdownTableSource.h"
#include "platform/text/NumberFormatting.h"
#include "platform/text/Utf8.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <charconv>

namespace sorvane::render {
namespace {

// An entry added here or to openingBrackets must lie in U+3000 to U+3FFF or U+F000 to U+FFFF, the
// characters whose UTF-8 form starts with 0xE3 or 0xEF; the quick path of appendTableLineBreaks
// would pass over others.
constexpr std::array<char32_t, 22> closingMarks = {0x3001, 0x3002, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0x3015,
                                                   0x3017, 0x3019, 0x301B, 0xFF01, 0xFF09, 0xFF0C, 0xFF0E, 0xFF1A,
                                                   0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D, 0xFF61, 0xFF64};
constexpr std::array<char32_t, 12> openingBrackets = {0x3008, 0x300A, 0x300C, 0x300E, 0x3010, 0x3014,
                                                      0x3016, 0x3018, 0x301A, 0xFF08, 0xFF3B, 0xFF5B};

bool isClosingMark(char32_t c) { return std::find(closingMarks.begin(), closingMarks.end(), c) != closingMarks.end(); }
bool isOpeningBracket(char32_t c)
{
    return std::find(openingBrackets.begin(), openingBrackets.end(), c) != openingBrackets.end();
}
bool isWhiteSpace(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }

bool isBody(cmark_node* row) { return !isTableHeaderRow(row); }

}  // namespace

std::optional<std::vector<std::vector<std::string>>> EscapingHTMLFormatter::tableSourceRowsFor(cmark_node* table) const
{
    const auto range = sourceRange(table);
    if (!range) return std::nullopt;
    const int s = range->startLine;
    int e = range->endLine;
    if (range->endColumn == 0 && e > s) --e;
    if (s < 1 || s > e || static_cast<std::size_t>(e) > sourceLines.size()) return std::nullopt;
    const std::vector<std::string_view> lines(sourceLines.begin() + (s - 1), sourceLines.begin() + e);
    return MarkdownTableSource::rows(lines);
}

std::string EscapingHTMLFormatter::insertTableLineBreaks(std::string_view html)
{
    std::string out;
    appendTableLineBreaks(out, html);
    return out;
}

void EscapingHTMLFormatter::appendTableLineBreaks(std::string& out, std::string_view html)
{
    // Every closing mark and opening bracket is encoded with a lead byte of
    // 0xE3 or 0xEF; without one in the text and after no closing mark, nothing
    // is inserted and only the last scalar outside tags needs remembering.
    if ((!tableCellPreviousScalar || !isClosingMark(*tableCellPreviousScalar)) &&
        html.find_first_of("\xE3\xEF") == std::string_view::npos) {
        std::size_t last = std::string_view::npos;
        for (std::size_t i = 0; i < html.size(); ++i) {
            if (html[i] == '<') {
                // This relies on escaped input: text then holds no bare "<" and attribute values
                // no bare ">", so the next ">" ends the tag.
                const std::size_t close = html.find('>', i);
                if (close == std::string_view::npos) break;
                i = close;
            } else if ((static_cast<unsigned char>(html[i]) & 0xC0) != 0x80) {
                // UTF-8 continuation bytes are passed over, so last marks where a character
                // begins, as decoding needs.
                last = i;
            }
        }
        if (last != std::string_view::npos) tableCellPreviousScalar = platform::decodeUtf8(html, last);
        out.append(html);
        return;
    }
    std::size_t i = 0;
    while (i < html.size()) {
        if (html[i] == '<') {
            const std::size_t close = html.find('>', i);
            const std::size_t end = close == std::string_view::npos ? html.size() : close + 1;
            // A tag is copied without touching the remembered character, so the text after it is
            // still judged against the text before it, and a break falls behind the tag.
            out.append(html.substr(i, end - i));
            i = end;
            continue;
        }
        const std::size_t start = i;
        const char32_t f = platform::decodeUtf8(html, i);
        if (tableCellPreviousScalar && !isWhiteSpace(*tableCellPreviousScalar) && !isWhiteSpace(f)) {
            const char32_t g = *tableCellPreviousScalar;
            // A break goes after a closing mark unless another closing mark follows, and before an
            // opening bracket unless another one precedes it. So U+3002 then "A" gets a break, as
            // does "A" then U+300C, but U+300C U+300E and U+300D U+3002 stay together.
            if ((isClosingMark(g) && !isClosingMark(f)) ||
                (!isClosingMark(g) && isOpeningBracket(f) && !isOpeningBracket(g))) {
                out += "<wbr>";
            }
        }
        out.append(html.substr(start, i - start));
        tableCellPreviousScalar = f;
    }
}

void EscapingHTMLFormatter::visitTable(cmark_node* node)
{
    result += "<table";
    appendSourceAttributes(node);
    result += ">\n";
    std::vector<std::optional<ColumnAlignment>> alignments;
    const int columns = tableColumnCount(node);
    alignments.reserve(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) alignments.push_back(tableColumnAlignment(node, c));
    tableColumnAlignments = std::move(alignments);
    tableSourceRows = tableSourceRowsFor(node);
    currentTableRow = 0;

    // The library has rows only (the first marked as the header); the head and
    // body elements are written around them here. An empty body writes nothing.
    cmark_node* row = cmark_node_first_child(node);
    if (row && !isBody(row)) {
        result += "<thead>\n<tr>\n";
        inTableHead = true;
        currentTableColumn = 0;
        gridColumn_ = 0;
        visitChildren(row);
        inTableHead = false;
        // The head's cells are visited without visitTableRow, so the counter is moved on by hand:
        // the head is row 0 and the body starts at 1, or at 0 in a table without a head.
        currentTableRow = 1;
        result += "</tr>\n</thead>\n";
        row = cmark_node_next(row);
    }
    if (row) {
        result += "<tbody>\n";
        for (; row; row = cmark_node_next(row)) visit(row);
        result += "</tbody>\n";
    }
    tableColumnAlignments.reset();
    tableSourceRows.reset();
    tableCellPreviousScalar.reset();
    result += "</table>\n";
}

void EscapingHTMLFormatter::visitTableRow(cmark_node* node)
{
    result += "<tr>\n";
    currentTableColumn = 0;
    gridColumn_ = 0;
    visitChildren(node);
    result += "</tr>\n";
    ++currentTableRow;
}

void EscapingHTMLFormatter::visitTableCell(cmark_node* node)
{
    const unsigned columnSpan = tableCellColumnSpan(node);
    const unsigned rowSpan = tableCellRowSpan(node);
    // The cell's place in the source row. A covered cell writes nothing and
    // does not advance the written column, but it still takes its place, so
    // the cells after it keep their own source text and alignment.
    const int column = gridColumn_++;
    // After a cell spanning two columns and the cell it covers, the next cell has source column 2
    // but written column 1. Alignment and source text go by the first, data-table-column by the
    // second.
    if (!tableColumnAlignments || column < 0 || static_cast<std::size_t>(column) >= tableColumnAlignments->size() ||
        columnSpan == 0 || rowSpan == 0) {
        return;
    }
    const char* tag = inTableHead ? "th" : "td";
    result += '<';
    result += tag;
    char digits[16];
    result += " data-table-row=\"";
    // to_chars writes no terminator; the pointer it returns marks the end of the digits.
    result.append(digits, std::to_chars(digits, digits + sizeof digits, currentTableRow).ptr);
    result += "\" data-table-column=\"";
    result.append(digits, std::to_chars(digits, digits + sizeof digits, currentTableColumn).ptr);
    result += '"';
    // Source rows can be absent or shorter than the grid; the cell is then written without its
    // Markdown.
    if (tableSourceRows && currentTableRow >= 0 && static_cast<std::size_t>(currentTableRow) < tableSourceRows->size()) {
        const auto& sourceRow = (*tableSourceRows)[static_cast<std::size_t>(currentTableRow)];
        if (static_cast<std::size_t>(column) < sourceRow.size()) {
            result += " data-table-markdown=\"";
            appendEscapedHTMLAttribute(result, sourceRow[static_cast<std::size_t>(column)]);
            result += '"';
        }
    }
    if (const auto alignment = (*tableColumnAlignments)[static_cast<std::size_t>(column)]) {
        result += " align=\"";
        result += *alignment == ColumnAlignment::Left ? "left" : *alignment == ColumnAlignment::Center ? "center"
                                                                                                       : "right";
        result += '"';
    }
    if (rowSpan > 1) {
        result += " rowspan=\"";
        result += platform::formatInteger(rowSpan);
        result += '"';
    }
    if (columnSpan > 1) {
        result += " colspan=\"";
        result += platform::formatInteger(columnSpan);
        result += '"';
    }
    ++currentTableColumn;
    result += '>';
    ++tableCellDepth;
    // A closing mark at the end of one cell must not cause a break at the start of the next.
    tableCellPreviousScalar.reset();
    visitChildren(node);
    --tableCellDepth;
    result += "</";
    result += tag;
    result += ">\n";
}

}  // namespace sorvane::render
