// Our table syntax against the table extension of the system's cmark-gfm:
// every tree, with its positions, must come out the same, since pages and
// source mapping are built from it.

#include "render/detail/CmarkExtensions.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm/node.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
extern cmark_node_type CMARK_NODE_TABLE;
extern cmark_node_type CMARK_NODE_TABLE_ROW;
extern cmark_node_type CMARK_NODE_TABLE_CELL;
}

namespace sorvane::render::detail {
namespace {

enum class Side { Ours, Library };

std::string alignmentsOf(const std::uint8_t* alignments, int columns)
{
    std::string out;
    for (int i = 0; alignments && i < columns; ++i) out += alignments[i] ? static_cast<char>(alignments[i]) : '.';
    return out;
}

void dump(cmark_node* node, Side side, int depth, std::string& out)
{
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += cmark_node_get_type_string(node);
    out += " " + std::to_string(node->start_line) + ":" + std::to_string(node->start_column) + "-" +
           std::to_string(node->end_line) + ":" + std::to_string(node->end_column) + " +" +
           std::to_string(node->internal_offset);
    const auto type = cmark_node_get_type(node);
    if (side == Side::Ours && type == tableNodeTypes().table) {
        out += " columns " + std::to_string(tableColumns(node)) + " " + alignmentsOf(tableAlignments(node), tableColumns(node));
    }
    if (side == Side::Library && type == CMARK_NODE_TABLE) {
        const int columns = cmark_gfm_extensions_get_table_columns(node);
        out += " columns " + std::to_string(columns) + " " +
               alignmentsOf(cmark_gfm_extensions_get_table_alignments(node), columns);
    }
    if (const char* literal = cmark_node_get_literal(node)) out += " [" + std::string(literal) + "]";
    if (type == CMARK_NODE_LINK || type == CMARK_NODE_IMAGE) out += std::string(" ->") + cmark_node_get_url(node);
    out += '\n';
    for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child)) {
        dump(child, side, depth + 1, out);
    }
}

cmark_syntax_extension* libraryTable()
{
    cmark_gfm_core_extensions_ensure_registered();
    return cmark_find_syntax_extension("table");
}

// The document of `text` parsed with the table syntax of `side`, the
// strike-through and the task boxes, as the render parses.
cmark_node* parsedDocument(const std::string& text, int options, Side side)
{
    cmark_parser* parser = cmark_parser_new(options);
    cmark_parser_attach_syntax_extension(parser, side == Side::Ours ? tableExtension() : libraryTable());
    cmark_parser_attach_syntax_extension(parser, strikethroughExtension());
    cmark_parser_attach_syntax_extension(parser, tasklistExtension());
    cmark_parser_feed(parser, text.data(), text.size());
    cmark_node* document = cmark_parser_finish(parser);
    cmark_parser_free(parser);
    return document;
}

std::string parsed(const std::string& text, int options, Side side)
{
    cmark_node* document = parsedDocument(text, options, side);
    std::string out;
    dump(document, side, 0, out);
    cmark_node_free(document);
    return out;
}

constexpr int optionSets[] = {CMARK_OPT_DEFAULT, CMARK_OPT_SMART | CMARK_OPT_SOURCEPOS};

TEST(TableSyntaxTest, ChosenShapesGiveTheLibrarysTree)
{
    const char* const cases[] = {
        "| a | b |\n|---|:-:|\n| c | d |\n",
        "a | b\n--|--\nc | d\n",
        "|a|\n|:-|\n",
        "abc\n:-\nrow\n",
        // a paragraph above the header, with escaped pipes it loses
        "foo \\| x\nbar\n| a | b |\n|:-|-:|\n| c\nd | e | f\n",
        // a mismatched delimiter row, then a later header that matches
        "a | b\n--|--|--\nc | d\n--|--\n",
        // escaped pipes, also inside code, and a backslash before one
        "| `a\\|b` | c \\\\| d |\n|---|---|\n| \\| | x\\\\|y |\n",
        // empty cells, zero-width cells, too many and too few cells
        "|a|b|c|\n|-|-|-|\n||x||\n|1|\n|1|2|3|4|5|\n",
        // the end of a table: a blank line, other blocks, lazy text
        "|a|\n|-|\n|b|\n\nafter\n",
        "|a|\n|-|\n> quote\n- item\n# heading\n",
        "|a|\n|-|\n    indented\nplain text\n|\n",
        // inside containers and with leading spaces
        "> | a | b |\n> |---|---|\n> | c | d |\nlazy | line\n",
        "- item\n\n  | a |\n  |---|\n  | b |\n",
        "   | a |\n   |---|\n   | b |\n",
        "    | a |\n    |---|\n",
        // line endings
        "| a |\r\n|---|\r\n| b |\r\n",
        "| a |\r|---|\r| b |\r",
        "| a |\n|---|",
        // spaces the delimiter row may hold, and what it may not
        "| a | b |\n| :--- | ---: |\n",
        "| a |\n| - - |\n",
        "| a |\n|---|x\n",
        "| a | b |\n|---||\n",
        "a\n---\n",
        "a\n- | -\n",
        // inline content: emphasis, strike, links, code, HTML, a task box
        "| **a** | ~~b~~ | [c](/u) | `d` | <b>e</b> |\n|-|-|-|-|-|\n| ![i](/p) | *x* | y~ | \\* | &amp; |\n",
        "- [ ] task\n\n| a |\n|---|\n| [x] |\n",
        // references above a table and link text across the header
        "[r]: /url\n| a |\n|---|\n| [r] |\n",
        "[a\n| b |\n|---|\n",
        // tabs and form feeds as spaces
        "|\ta\t|\tb\t|\n|\t---\t|\t---\t|\n",
        "| a |\f\n|---|\f\n",
        // several delimiter rows in one paragraph
        "x\n|-|\ny\n|-|-|\nz\n|-|\n",
        // the header one line, no body
        "| only |\n|---|\n",
        // link reference definitions taken out of a paragraph by a setext
        // underline, after delimiter rows were read below them
        "[a]: /u 'x\ny\n-|-\n'\n===\na|b\n-|-\n",
        "[a]: /u\n[b]: /v 't\nu|v\n-|-\nw\n'\n=\nc|d\n-|-\n| e |\n",
        "[a]: /u 'x\ny|z\n-|-\n'\n===\n-|-\nb|c\n-|-\n",
        // delimiter rows that never match, many times in one paragraph
        "a | b\n-|-|-\na | b\n-|-|-\na | b\n-|-|-\nc\n-|-|-\nd|e|f\n-|-|-\n",
        "a|b\r-|-|-\rc|d\r-|-\r",
        "a|b\n-|-|-\r\nc|d\r\n-|-\r\n",
        // many columns
        "| a | b | c | d | e | f | g | h | i | j | k |\n|-|-|-|-|-|-|-|-|-|-|-|\n|1|2|3|4|5|6|7|8|9|10|11|12|\n",
    };
    for (const int options : optionSets) {
        for (const char* text : cases) {
            EXPECT_EQ(parsed(text, options, Side::Ours), parsed(text, options, Side::Library))
                << "input: " << ::testing::PrintToString(std::string(text)) << " options " << options;
        }
    }
}

// A fixed-seed generator, so that a failure can be replayed.
struct Draw {
    std::uint64_t state;
    std::uint64_t operator()(std::uint64_t bound)
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return (state >> 33) % bound;
    }
    template <std::size_t N>
    const char* pick(const char* const (&items)[N])
    {
        return items[(*this)(N)];
    }
};

// Any run of the characters tables are made of, with a delimiter row put in
// most of the time.
std::string looseDocument(Draw& draw)
{
    static const char* const pieces[] = {"|",  "|",  "|",   " ",   "  ",  "\t", "-",   "---", ":",    ":-",  "-:",
                                         "a",  "bc", "\\",  "\\|", "`",   "*",  "~~",  "\n",  "\n",   "\n",  "\r\n",
                                         "\r", "> ", "- ",  "1. ", "   ", "# ", "[x] ", "***", "<i>", "[l]", "\v",
                                         "\f", "=",  "[l]: /u\n", "[l]: /u '", "'\n", "===\n", "    ", "\\\\", "&#124;", "é"};
    std::string text;
    const std::uint64_t length = 1 + draw(40);
    for (std::uint64_t i = 0; i < length; ++i) text += draw.pick(pieces);
    if (draw(4) != 0) {
        const std::size_t at = text.find('\n');
        if (at != std::string::npos) text.insert(at + 1, draw(2) ? "|---|---|\n" : "-|:-:\n");
    }
    return text;
}

// Lines shaped like rows and delimiter rows, in and out of containers.
std::string rowsDocument(Draw& draw)
{
    static const char* const prefixes[] = {"", "", "", "> ", "- ", " ", "   ", "    ", "\t", ">"};
    static const char* const contents[] = {"a", "b c", " ", "", "\\|", "`x|`", "**y**", "\\", "\t", "é", "~~s~~", "[l](/u)"};
    static const char* const delimiters[] = {"-", "---", ":-", "-:", ":-:", " - ", "\t:--\t"};
    static const char* const ends[] = {"\n", "\n", "\n", "\r\n", "\r", "  \n", "\v\n"};
    std::string text;
    const std::uint64_t lines = 1 + draw(6);
    const std::uint64_t columns = 1 + draw(4);
    for (std::uint64_t line = 0; line < lines; ++line) {
        if (draw(8) == 0) {
            text += "\n";
            continue;
        }
        text += draw.pick(prefixes);
        const bool delimiter = line == 1 ? draw(3) != 0 : draw(5) == 0;
        if (draw(2)) text += "|";
        const std::uint64_t cells = draw(4) == 0 ? 1 + draw(4) : columns;
        for (std::uint64_t c = 0; c < cells; ++c) {
            if (c) text += "|";
            text += delimiter ? draw.pick(delimiters) : draw.pick(contents);
        }
        if (draw(2)) text += "|";
        text += draw.pick(ends);
    }
    return text;
}

TEST(TableSyntaxTest, DrawnDocumentsGiveTheLibrarysTree)
{
    const std::pair<const char*, std::string (*)(Draw&)> generators[] = {{"loose", looseDocument},
                                                                         {"rows", rowsDocument}};
    for (const auto& [name, generate] : generators) {
        Draw draw{0x5eed5eedULL};
        for (int round = 0; round < 20000; ++round) {
            const std::string text = generate(draw);
            const int options = optionSets[round % 2];
            ASSERT_EQ(parsed(text, options, Side::Ours), parsed(text, options, Side::Library))
                << name << " input: " << ::testing::PrintToString(text) << " options " << options;
        }
    }
}

TEST(TableSyntaxTest, NodesHoldWhatTheLibrarysHold)
{
    auto firstOf = [](cmark_node* document, cmark_node_type type) {
        cmark_iter* iter = cmark_iter_new(document);
        cmark_node* found = nullptr;
        while (cmark_iter_next(iter) != CMARK_EVENT_DONE) {
            if (cmark_node_get_type(cmark_iter_get_node(iter)) == type) {
                found = cmark_iter_get_node(iter);
                break;
            }
        }
        cmark_iter_free(iter);
        return found;
    };
    const std::string text = "| a |\n|---|\n| b |\n";
    cmark_node* ours = parsedDocument(text, CMARK_OPT_DEFAULT, Side::Ours);
    cmark_node* library = parsedDocument(text, CMARK_OPT_DEFAULT, Side::Library);
    std::vector<cmark_node_type> children;
    for (int t = CMARK_NODE_DOCUMENT; t <= CMARK_NODE_FOOTNOTE_DEFINITION; ++t) children.push_back(cmark_node_type(t));
    for (int t = CMARK_NODE_TEXT; t <= CMARK_NODE_FOOTNOTE_REFERENCE; ++t) children.push_back(cmark_node_type(t));
    children.push_back(CMARK_NODE_STRIKETHROUGH);

    const TableNodeTypes& types = tableNodeTypes();
    const std::pair<cmark_node_type, cmark_node_type> kinds[] = {
        {types.table, CMARK_NODE_TABLE}, {types.row, CMARK_NODE_TABLE_ROW}, {types.cell, CMARK_NODE_TABLE_CELL}};
    for (const auto& [oursType, libraryType] : kinds) {
        cmark_node* a = firstOf(ours, oursType);
        cmark_node* b = firstOf(library, libraryType);
        ASSERT_TRUE(a && b);
        const auto map = [&](cmark_node_type t) {
            if (t == CMARK_NODE_TABLE) return types.table;
            if (t == CMARK_NODE_TABLE_ROW) return types.row;
            if (t == CMARK_NODE_TABLE_CELL) return types.cell;
            return t;
        };
        for (const cmark_node_type child : children) {
            EXPECT_EQ(cmark_node_can_contain_type(a, child), cmark_node_can_contain_type(b, child))
                << cmark_node_get_type_string(b) << " holding type " << child;
        }
        for (const cmark_node_type child : {CMARK_NODE_TABLE, CMARK_NODE_TABLE_ROW, CMARK_NODE_TABLE_CELL}) {
            EXPECT_EQ(cmark_node_can_contain_type(a, map(child)), cmark_node_can_contain_type(b, child))
                << cmark_node_get_type_string(b) << " holding a table part";
        }
    }
    cmark_node_free(ours);
    cmark_node_free(library);
}

// The library's limit of cells in a row: one more and the lines stay a
// paragraph.
TEST(TableSyntaxTest, RowsHoldAtMostTheLibrarysCells)
{
    auto tableOf = [](int columns) {
        std::string header = "|", delimiter = "|";
        for (int i = 0; i < columns; ++i) {
            header += "a|";
            delimiter += "-|";
        }
        return header + "\n" + delimiter + "\n";
    };
    EXPECT_NE(parsed(tableOf(65535), CMARK_OPT_DEFAULT, Side::Ours).find("table 1:1"), std::string::npos);
    const std::string over = parsed(tableOf(65536), CMARK_OPT_DEFAULT, Side::Ours);
    EXPECT_EQ(over.find("table"), std::string::npos);
    EXPECT_NE(over.find("paragraph"), std::string::npos);
}

// Short rows under a wide header are filled with empty cells; past a limit a
// table takes no more rows, and the lines read as a paragraph below it.
TEST(TableSyntaxTest, FillerCellsAreLimited)
{
    std::string header = "|", delimiter = "|";
    for (int i = 0; i < 1000; ++i) {
        header += "a|";
        delimiter += "-|";
    }
    std::string text = header + "\n" + delimiter + "\n";
    for (int i = 0; i < 600; ++i) text += "x\n";
    cmark_node* document = parsedDocument(text, CMARK_OPT_DEFAULT, Side::Ours);
    cmark_node* table = cmark_node_first_child(document);
    ASSERT_EQ(cmark_node_get_type(table), tableNodeTypes().table);
    // 524 rows of one cell and 999 fillers stay within 524,288 fillers; a 525th would not.
    int rows = 0;
    for (cmark_node* row = cmark_node_first_child(table); row; row = cmark_node_next(row)) rows += !tableRowIsHeader(row);
    EXPECT_EQ(rows, 524);
    cmark_node* after = cmark_node_next(table);
    ASSERT_TRUE(after);
    EXPECT_EQ(cmark_node_get_type(after), CMARK_NODE_PARAGRAPH);
    EXPECT_EQ(cmark_node_get_start_line(after), 527);
    EXPECT_EQ(cmark_node_get_end_line(after), 602);
    cmark_node_free(document);
}

}  // namespace
}  // namespace sorvane::render::detail
