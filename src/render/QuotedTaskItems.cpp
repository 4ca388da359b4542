// Task items inside block quotes. Debian's cmark-gfm (0.29.0.gfm.6) looks for
// the "[ ]" box at the start of the line rather than where the item's content
// starts, so "> - [x] done" parses as a plain item whose text begins "[x]".
// This pass makes such items task items, as later versions of the library do.
#include "render/CmarkNodes.h"
#include "render/MarkdownHTMLUtils.h"
#include "render/detail/CmarkExtensions.h"

#include <cmark-gfm-core-extensions.h>

#include <cctype>
#include <string>
#include <vector>

namespace sorvane::render::detail {
namespace {

bool isInBlockQuote(cmark_node* node)
{
    for (cmark_node* parent = cmark_node_parent(node); parent; parent = cmark_node_parent(parent))
        if (cmark_node_get_type(parent) == CMARK_NODE_BLOCK_QUOTE) return true;
    return false;
}

// Line `number` (from 1) as the parser counts lines: ended by LF, CR LF or
// a lone CR. `lineStarts` holds where each line starts.
std::string_view lineOf(std::string_view text, const std::vector<std::size_t>& lineStarts, int number)
{
    if (number < 1 || static_cast<std::size_t>(number) > lineStarts.size()) return {};
    const std::size_t start = lineStarts[static_cast<std::size_t>(number) - 1];
    const std::size_t end = text.find_first_of("\r\n", start);
    return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// The box character of the item whose marker starts at byte `column` (0-based)
// of `line`, when a box follows the marker; 0 otherwise.
char boxAfterMarker(std::string_view line, std::size_t column)
{
    std::size_t at = column;
    if (at >= line.size()) return 0;
    if (line[at] == '-' || line[at] == '+' || line[at] == '*') {
        ++at;
    } else {
        while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) ++at;
        if (at == column || at >= line.size() || (line[at] != '.' && line[at] != ')')) return 0;
        ++at;
    }
    const std::size_t afterMarker = at;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    if (at == afterMarker || at + 3 >= line.size()) return 0;
    const char box = line[at + 1];
    if (line[at] != '[' || line[at + 2] != ']' || (box != ' ' && box != 'x' && box != 'X')) return 0;
    const char after = line[at + 3];
    if (after != ' ' && after != '\t' && after != '\v' && after != '\f') return 0;
    return box;
}

// Removes "[", the box character and "]" from the start of the paragraph's
// text, then the white space after them. False when the text does not start so.
bool dropBoxText(cmark_node* paragraph)
{
    std::size_t toDrop = 3;
    bool droppingSpace = false;
    cmark_node* node = cmark_node_first_child(paragraph);
    while (node && cmark_node_get_type(node) == CMARK_NODE_TEXT && (toDrop > 0 || droppingSpace)) {
        std::string literal = cmark_node_get_literal(node) ? cmark_node_get_literal(node) : "";
        std::size_t cut = std::min(toDrop, literal.size());
        toDrop -= cut;
        if (toDrop == 0) {
            droppingSpace = true;
            while (cut < literal.size() && (literal[cut] == ' ' || literal[cut] == '\t')) ++cut;
            if (cut < literal.size()) droppingSpace = false;
        }
        cmark_node* next = cmark_node_next(node);
        if (cut == literal.size()) {
            cmark_node_free(node);
        } else {
            cmark_node_set_literal(node, literal.substr(cut).c_str());
        }
        node = next;
    }
    return toDrop == 0;
}

}  // namespace

void recognizeQuotedTaskItems(cmark_node* document, std::string_view text)
{
    cmark_syntax_extension* tasklist = tasklistExtension();
    if (!tasklist) return;
    // Without a ">" the text holds no block quote.
    if (text.find('>') == std::string_view::npos) return;
    std::vector<cmark_node*> items;
    forEachBlock(document, [&](cmark_node* node) {
        if (cmark_node_get_type(node) == CMARK_NODE_ITEM && cmark_node_get_syntax_extension(node) != tasklist &&
            isInBlockQuote(node))
            items.push_back(node);
    });

    if (items.empty()) return;
    // Found once: looking each item's line up from the start of the text made
    // a long quoted task list take time growing with the square of its length.
    const std::vector<std::size_t> lineStarts = MarkdownHTML::parserLineStartOffsets(text);
    for (cmark_node* item : items) {
        cmark_node* paragraph = cmark_node_first_child(item);
        const int line = cmark_node_get_start_line(item);
        if (!paragraph || cmark_node_get_type(paragraph) != CMARK_NODE_PARAGRAPH ||
            cmark_node_get_start_line(paragraph) != line)
            continue;
        const int column = cmark_node_get_start_column(item);
        if (column < 1) continue;
        const char box = boxAfterMarker(lineOf(text, lineStarts, line), std::size_t(column - 1));
        if (!box || !dropBoxText(paragraph)) continue;
        cmark_node_set_syntax_extension(item, tasklist);
        cmark_gfm_extensions_set_tasklist_item_checked(item, box != ' ');
    }
}

}  // namespace sorvane::render::detail
