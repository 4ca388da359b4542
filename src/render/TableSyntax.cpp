// GitHub tables as a cmark-gfm block syntax extension.
//
// The tree it builds is the one Debian's cmark-gfm 0.29.0.gfm.6 table
// extension builds, node for node and position for position (its quirks
// included: the header row carries the paragraph's first line, a paragraph
// cut off above a header loses its positions and its escaped pipes), so
// pages stay the same. It differs in cost: a row's cells are kept in an
// array, where the library appends each to a list by walking it, which made
// a row of n cells cost n squared; and a paragraph's lines are read once
// however many delimiter rows follow them, where the library reads the
// whole paragraph again for each. And in one limit: a table stops taking
// rows before the empty cells that fill its short rows grow past half a
// million (see maximumFillerCells).

#include "render/MarkdownHTMLUtils.h"
#include "render/detail/CmarkExtensions.h"

#include <cmark-gfm/node.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::render::detail {
namespace {

struct TableData {
    std::uint16_t columns = 0;
    std::vector<std::uint8_t> alignments;  // 'l', 'c', 'r' or 0, one per column
    std::size_t fillerCells = 0;           // empty cells made for rows shorter than the header
};

// Short rows under a wide header are filled with empty cells, so a few bytes
// a row could make columns times rows of them: 40 KB of text, a table of
// tens of millions of cells and the memory to match. A table takes no row
// that would bring its filler cells past this (as later versions of the
// library do); the line then starts a paragraph below the table.
constexpr std::size_t maximumFillerCells = 0x80000;

struct RowData {
    bool header = false;
};

// ---- Scanning a row ------------------------------------------------------
//
// Offsets are into `text`, whose end is the end of what may be read. A row
// is `|? cell (| cell)* |? spaces newline`, where a cell runs up to the next
// pipe that no backslash escapes, and the text may hold several lines of
// which the last is the row.

bool isTableSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

int cellLength(std::string_view text, int at)
{
    const int size = static_cast<int>(text.size());
    int i = at;
    while (i < size) {
        const char c = text[i];
        if (c == '\\' && i + 1 < size && text[i + 1] == '|') {
            i += 2;
        } else if (c == '\0' || c == '|' || c == '\r' || c == '\n') {
            break;
        } else {
            ++i;
        }
    }
    return i - at;
}

// A pipe and the spaces after it.
int pipeLength(std::string_view text, int at)
{
    const int size = static_cast<int>(text.size());
    if (at >= size || text[at] != '|') return 0;
    int i = at + 1;
    while (i < size && isTableSpace(static_cast<unsigned char>(text[i]))) ++i;
    return i - at;
}

// Spaces and one line break (LF or CR LF).
int rowEndLength(std::string_view text, int at)
{
    const int size = static_cast<int>(text.size());
    int i = at;
    while (i < size && isTableSpace(static_cast<unsigned char>(text[i]))) ++i;
    if (i < size && text[i] == '\r') ++i;
    if (i < size && text[i] == '\n') return i + 1 - at;
    return 0;
}

struct CellSpan {
    int textStart = 0;       // where the cell's text begins, past the spaces after its pipe
    int textLength = 0;      // up to the next pipe or line end, trailing spaces included
    int start = 0;           // the cell's first byte: the one after its pipe
    int internalOffset = 0;  // textStart - start
};

struct ScannedRow {
    std::vector<CellSpan> cells;
    int lineStart = 0;  // where the row's own line begins in a text of several lines
};

constexpr std::size_t maximumCells = UINT16_MAX;

// Where a scan of a text of several lines stands between calls: the lines
// before `lineStart` have been read and can each be a row's line, the last
// pipe among them is at `lastPipe`. A paragraph keeps one, so that each new
// delimiter row below it reads only the lines added since, where the library
// reads the whole paragraph again.
struct RowScan {
    int lineStart = 0;
    std::size_t linesBefore = 0;  // lines before lineStart
    int lastPipe = -1;
    bool broken = false;  // a line that no row can hold: no later row either
};

// One line of a row from `at`: `|? cell (| cell)* |? spaces newline`.
// Answers where the line's break ends, or the end of the text; nothing when
// the cells stop at anything else or are too many. A cell starts after the
// last pipe before its text (`lastPipe` comes in as the last one before
// `at` and goes out as the last one of the line), or at the start of the
// whole text: for the first cell of a line without a leading pipe that is a
// pipe on a line above, as the library counts it.
std::optional<int> scanLine(std::string_view text, int at, int& lastPipe, std::vector<CellSpan>& cells)
{
    const int size = static_cast<int>(text.size());
    int seen = at;
    auto pipesUpTo = [&](int end) {
        for (; seen < end; ++seen) {
            if (text[seen] == '|') lastPipe = seen;
        }
    };
    int offset = at + pipeLength(text, at);
    while (offset < size) {
        const int cell = cellLength(text, offset);
        const int pipe = pipeLength(text, offset + cell);
        if (cell || pipe) {
            if (cells.size() == maximumCells) return std::nullopt;
            pipesUpTo(offset);
            const int start = lastPipe + 1;
            cells.push_back(CellSpan{offset, cell, start, offset - start});
        }
        offset += cell + pipe;
        if (pipe) continue;
        const int end = rowEndLength(text, offset);
        if (!end && offset != size) return std::nullopt;
        offset += end;
        break;
    }
    pipesUpTo(offset);
    return offset;
}

// The row on the last line of `text`, every line above it being one a row
// could hold, as the library reads a paragraph: resumed from `scan`.
std::optional<ScannedRow> scanLastRow(std::string_view text, RowScan& scan)
{
    if (scan.broken) return std::nullopt;
    const int size = static_cast<int>(text.size());
    ScannedRow row;
    while (true) {
        row.cells.clear();
        int lastPipe = scan.lastPipe;
        const std::optional<int> end = scanLine(text, scan.lineStart, lastPipe, row.cells);
        if (!end) {
            scan.broken = true;
            return std::nullopt;
        }
        if (*end == size) break;
        scan.lineStart = *end;
        scan.lastPipe = lastPipe;
        ++scan.linesBefore;
    }
    if (row.cells.empty()) return std::nullopt;
    row.lineStart = scan.lineStart;
    return row;
}

std::optional<ScannedRow> scanRow(std::string_view text)
{
    RowScan scan;
    return scanLastRow(text, scan);
}

// cmark's white space: vertical tabs and form feeds are not.
bool isTrimmedSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isTrimmedSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isTrimmedSpace(s.back())) s.remove_suffix(1);
    return s;
}

// The text with every backslash that stands before a pipe taken out, trimmed.
std::string unescapedPipes(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '|') ++i;
        out += s[i];
    }
    return std::string(trimmed(out));
}

std::string cellText(std::string_view text, const CellSpan& cell)
{
    return unescapedPipes(text.substr(static_cast<std::size_t>(cell.textStart), static_cast<std::size_t>(cell.textLength)));
}

// `|? delimiter (| delimiter)* |? spaces newline`, a delimiter being
// `spaces :? -+ :? spaces`.
bool isDelimiterRow(std::string_view text)
{
    const std::size_t size = text.size();
    std::size_t i = 0;
    auto spaces = [&] {
        while (i < size && isTableSpace(static_cast<unsigned char>(text[i]))) ++i;
    };
    auto atLineEnd = [&] {
        return (i < size && text[i] == '\n') || (i + 1 < size && text[i] == '\r' && text[i + 1] == '\n');
    };
    if (i < size && text[i] == '|') ++i;
    while (true) {
        spaces();
        if (i < size && text[i] == ':') ++i;
        if (i >= size || text[i] != '-') return false;
        while (i < size && text[i] == '-') ++i;
        if (i < size && text[i] == ':') ++i;
        spaces();
        if (i < size && text[i] == '|') {
            ++i;
            spaces();
            if (atLineEnd()) return true;
            if (i < size && (text[i] == ':' || text[i] == '-')) continue;
            return false;
        }
        return atLineEnd();
    }
}

// ---- The extension -------------------------------------------------------

struct Syntax {
    cmark_syntax_extension* extension = nullptr;
    TableNodeTypes types;
};

const Syntax& syntax();

void freeRowScan(cmark_mem*, void* scan) { delete static_cast<RowScan*>(scan); }

// The scan a paragraph keeps for its header rows. A paragraph's text only
// grows while it is open, except where a setext underline below link
// reference definitions takes them all out; then it holds fewer lines than
// it has been open for, and the scan starts again.
RowScan& paragraphScan(cmark_parser* parser, cmark_node* paragraph, std::string_view content)
{
    auto* scan = paragraph->user_data_free_func == freeRowScan ? static_cast<RowScan*>(paragraph->user_data) : nullptr;
    if (!scan) {
        scan = new RowScan;
        cmark_node_set_user_data(paragraph, scan);
        cmark_node_set_user_data_free_func(paragraph, freeRowScan);
        return *scan;
    }
    // The text's lines: those the scan has read, and one per line break
    // after them (the text ends in one).
    const auto linesOpen = static_cast<std::size_t>(cmark_parser_get_line_number(parser) - paragraph->start_line);
    const auto lineStart = static_cast<std::size_t>(scan->lineStart);
    if (lineStart > content.size() ||
        scan->linesBefore + MarkdownHTML::parserLineStartOffsets(content.substr(lineStart)).size() - 1 != linesOpen) {
        *scan = RowScan{};
    }
    return *scan;
}

void dropParagraphScan(cmark_node* node)
{
    if (node->user_data_free_func != freeRowScan) return;
    freeRowScan(nullptr, node->user_data);
    cmark_node_set_user_data(node, nullptr);
    cmark_node_set_user_data_free_func(node, nullptr);
}

std::string_view lineFromFirstNonspace(cmark_parser* parser, unsigned char* input, int length)
{
    const int first = cmark_parser_get_first_nonspace(parser);
    if (first >= length) return {};
    return std::string_view(reinterpret_cast<const char*>(input) + first, static_cast<std::size_t>(length - first));
}

// A cell of `text`, which starts at `column` of the table's first line.
cmark_node* addCell(cmark_parser* parser, cmark_node* row, int column, std::string_view text, const CellSpan& span,
                    cmark_syntax_extension* self)
{
    cmark_node* cell = cmark_parser_add_child(parser, row, syntax().types.cell, column + span.start);
    cell->internal_offset = span.internalOffset;
    cell->end_column = column + span.textStart + span.textLength - 1;
    cmark_node_set_string_content(cell, cellText(text, span).c_str());
    cmark_node_set_syntax_extension(cell, self);
    return cell;
}

// The paragraph's lines above its last: they stay a paragraph of their own,
// put before the table.
void insertParagraphAbove(cmark_node* table, std::string_view lines)
{
    cmark_node* paragraph = cmark_node_new_with_mem(CMARK_NODE_PARAGRAPH, cmark_node_mem(table));
    cmark_node_set_string_content(paragraph, unescapedPipes(lines).c_str());
    if (!cmark_node_insert_before(table, paragraph)) cmark_node_free(paragraph);
}

cmark_node* openTable(cmark_syntax_extension* self, cmark_parser* parser, cmark_node* paragraph, unsigned char* input,
                      int length)
{
    const std::string_view line = lineFromFirstNonspace(parser, input, length);
    if (!isDelimiterRow(line)) return paragraph;
    const std::optional<ScannedRow> delimiters = scanRow(line);
    if (!delimiters) return paragraph;

    const std::string_view content(reinterpret_cast<const char*>(paragraph->content.ptr),
                                   static_cast<std::size_t>(paragraph->content.size));
    const std::optional<ScannedRow> header = scanLastRow(content, paragraphScan(parser, paragraph, content));
    if (!header || header->cells.size() != delimiters->cells.size()) return paragraph;
    // The change of type keeps the node's text, which the header is read from.
    if (!cmark_node_set_type(paragraph, syntax().types.table)) return paragraph;
    cmark_node* table = paragraph;
    dropParagraphScan(table);
    if (header->lineStart > 0) insertParagraphAbove(table, content.substr(0, static_cast<std::size_t>(header->lineStart)));

    cmark_node_set_syntax_extension(table, self);
    auto* data = new TableData;
    data->columns = static_cast<std::uint16_t>(header->cells.size());
    data->alignments.reserve(delimiters->cells.size());
    for (const CellSpan& cell : delimiters->cells) {
        const std::string marker = cellText(line, cell);
        const bool left = !marker.empty() && marker.front() == ':';
        const bool right = !marker.empty() && marker.back() == ':';
        data->alignments.push_back(left && right ? 'c' : left ? 'l' : right ? 'r' : 0);
    }
    table->as.opaque = data;

    cmark_node* row = cmark_parser_add_child(parser, table, syntax().types.row, table->start_column);
    cmark_node_set_syntax_extension(row, self);
    row->end_column = table->start_column + static_cast<int>(content.size()) - 2;
    row->start_line = row->end_line = table->start_line;
    row->as.opaque = new RowData{true};
    for (const CellSpan& cell : header->cells) {
        cmark_node* node = addCell(parser, row, table->start_column, content, cell, self);
        node->start_line = node->end_line = table->start_line;
    }
    cmark_parser_advance_offset(parser, reinterpret_cast<const char*>(input),
                                length - 1 - cmark_parser_get_offset(parser), 0);
    return table;
}

cmark_node* openRow(cmark_syntax_extension* self, cmark_parser* parser, cmark_node* table, unsigned char* input,
                    int length)
{
    if (cmark_parser_is_blank(parser)) return nullptr;
    const std::string_view line = lineFromFirstNonspace(parser, input, length);
    const std::optional<ScannedRow> scanned = scanRow(line);
    auto* data = static_cast<TableData*>(table->as.opaque);
    if (!scanned || !data) return nullptr;
    const std::size_t columns = data->columns;
    const std::size_t fillers = columns - std::min(columns, scanned->cells.size());
    if (data->fillerCells + fillers > maximumFillerCells) return nullptr;
    data->fillerCells += fillers;

    cmark_node* row = cmark_parser_add_child(parser, table, syntax().types.row, table->start_column);
    cmark_node_set_syntax_extension(row, self);
    row->end_column = table->end_column;
    row->as.opaque = new RowData{false};
    std::size_t i = 0;
    for (; i < scanned->cells.size() && i < columns; ++i) {
        addCell(parser, row, table->start_column, line, scanned->cells[i], self);
    }
    for (; i < columns; ++i) {
        cmark_node* cell = cmark_parser_add_child(parser, row, syntax().types.cell, 0);
        cmark_node_set_syntax_extension(cell, self);
    }
    cmark_parser_advance_offset(parser, reinterpret_cast<const char*>(input),
                                length - 1 - cmark_parser_get_offset(parser), 0);
    return row;
}

cmark_node* openBlock(cmark_syntax_extension* self, int indented, cmark_parser* parser, cmark_node* container,
                      unsigned char* input, int length)
{
    if (indented) return nullptr;
    const auto type = cmark_node_get_type(container);
    if (type == CMARK_NODE_PARAGRAPH) return openTable(self, parser, container, input, length);
    if (type == syntax().types.table) return openRow(self, parser, container, input, length);
    return nullptr;
}

// A table goes on while its lines read as rows; a row ends with its line.
int continuesBlock(cmark_syntax_extension*, cmark_parser* parser, unsigned char* input, int length,
                   cmark_node* container)
{
    if (cmark_node_get_type(container) != syntax().types.table) return 0;
    return scanRow(lineFromFirstNonspace(parser, input, length)) ? 1 : 0;
}

const char* typeString(cmark_syntax_extension*, cmark_node* node)
{
    const auto type = cmark_node_get_type(node);
    if (type == syntax().types.table) return "table";
    if (type == syntax().types.row) return tableRowIsHeader(node) ? "table_header" : "table_row";
    if (type == syntax().types.cell) return "table_cell";
    return "<unknown>";
}

int canContain(cmark_syntax_extension*, cmark_node* node, cmark_node_type child)
{
    const auto type = cmark_node_get_type(node);
    if (type == syntax().types.table) return child == syntax().types.row;
    if (type == syntax().types.row) return child == syntax().types.cell;
    if (type == syntax().types.cell) {
        switch (child) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
        case CMARK_NODE_EMPH:
        case CMARK_NODE_STRONG:
        case CMARK_NODE_LINK:
        case CMARK_NODE_IMAGE:
        case CMARK_NODE_HTML_INLINE:
        case CMARK_NODE_FOOTNOTE_REFERENCE: return 1;
        default: return child == CMARK_NODE_STRIKETHROUGH;
        }
    }
    return 0;
}

int containsInlines(cmark_syntax_extension*, cmark_node* node)
{
    return cmark_node_get_type(node) == syntax().types.cell;
}

void freeData(cmark_syntax_extension*, cmark_mem*, cmark_node* node)
{
    const auto type = cmark_node_get_type(node);
    if (type == syntax().types.table) {
        delete static_cast<TableData*>(node->as.opaque);
    } else if (type == syntax().types.row) {
        delete static_cast<RowData*>(node->as.opaque);
    }
    node->as.opaque = nullptr;
}

const Syntax& syntax()
{
    static const Syntax made = [] {
        Syntax s;
        s.types.table = cmark_syntax_extension_add_node(0);
        s.types.row = cmark_syntax_extension_add_node(0);
        s.types.cell = cmark_syntax_extension_add_node(0);
        s.extension = cmark_syntax_extension_new("table");
        cmark_syntax_extension_set_open_block_func(s.extension, openBlock);
        cmark_syntax_extension_set_match_block_func(s.extension, continuesBlock);
        cmark_syntax_extension_set_get_type_string_func(s.extension, typeString);
        cmark_syntax_extension_set_can_contain_func(s.extension, canContain);
        cmark_syntax_extension_set_contains_inlines_func(s.extension, containsInlines);
        cmark_syntax_extension_set_opaque_free_func(s.extension, freeData);
        return s;
    }();
    return made;
}

}  // namespace

cmark_syntax_extension* tableExtension() { return syntax().extension; }
const TableNodeTypes& tableNodeTypes() { return syntax().types; }

bool tableRowIsHeader(cmark_node* row)
{
    if (cmark_node_get_type(row) != syntax().types.row || !row->as.opaque) return false;
    return static_cast<const RowData*>(row->as.opaque)->header;
}

int tableColumns(cmark_node* table)
{
    if (cmark_node_get_type(table) != syntax().types.table || !table->as.opaque) return 0;
    return static_cast<const TableData*>(table->as.opaque)->columns;
}

const std::uint8_t* tableAlignments(cmark_node* table)
{
    if (cmark_node_get_type(table) != syntax().types.table || !table->as.opaque) return nullptr;
    return static_cast<const TableData*>(table->as.opaque)->alignments.data();
}

}  // namespace sorvane::render::detail
