/*
 * Gives the renderer a typed, read-only view of cmark-gfm's syntax tree. Node types, including
 * those added by extensions, are mapped to one enum, and C strings and text chunks become string
 * views. Those views borrow the node's memory, so they must not outlive the node or a change to
 * its text. Missing values come back as empty views or empty optionals, and extension details such
 * as table columns and cell spans go through the detail helpers.
 */
#include "render/CmarkNodes.h"

#include "render/detail/CmarkExtensions.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm/node.h>

#include <cstring>

namespace sorvane::render {

NodeKind nodeKind(cmark_node* node)
{
    const cmark_node_type type = cmark_node_get_type(node);
    switch (type) {
    case CMARK_NODE_DOCUMENT: return NodeKind::Document;
    case CMARK_NODE_BLOCK_QUOTE: return NodeKind::BlockQuote;
    case CMARK_NODE_LIST: return NodeKind::List;
    case CMARK_NODE_ITEM: return NodeKind::Item;
    case CMARK_NODE_CODE_BLOCK: return NodeKind::CodeBlock;
    case CMARK_NODE_HTML_BLOCK: return NodeKind::HTMLBlock;
    case CMARK_NODE_CUSTOM_BLOCK: return NodeKind::CustomBlock;
    case CMARK_NODE_PARAGRAPH: return NodeKind::Paragraph;
    case CMARK_NODE_HEADING: return NodeKind::Heading;
    case CMARK_NODE_THEMATIC_BREAK: return NodeKind::ThematicBreak;
    case CMARK_NODE_FOOTNOTE_DEFINITION: return NodeKind::FootnoteDefinition;
    case CMARK_NODE_TEXT: return NodeKind::Text;
    case CMARK_NODE_SOFTBREAK: return NodeKind::SoftBreak;
    case CMARK_NODE_LINEBREAK: return NodeKind::LineBreak;
    case CMARK_NODE_CODE: return NodeKind::Code;
    case CMARK_NODE_HTML_INLINE: return NodeKind::HTMLInline;
    // Attribute spans share cmark's custom inline type, so the type alone cannot tell the two
    // apart.
    case CMARK_NODE_CUSTOM_INLINE:
        return detail::isInlineAttributesNode(node) ? NodeKind::InlineAttributes : NodeKind::CustomInline;
    case CMARK_NODE_EMPH: return NodeKind::Emphasis;
    case CMARK_NODE_STRONG: return NodeKind::Strong;
    case CMARK_NODE_LINK: return NodeKind::Link;
    case CMARK_NODE_IMAGE: return NodeKind::Image;
    case CMARK_NODE_FOOTNOTE_REFERENCE: return NodeKind::FootnoteReference;
    default: break;
    }
    // Extension types get their values at run time, when the extensions are registered. They
    // cannot be case labels and are compared here, after the built-in types.
    const detail::TableNodeTypes& tables = detail::tableNodeTypes();
    if (type == tables.table) return NodeKind::Table;
    if (type == tables.row) return NodeKind::TableRow;
    if (type == tables.cell) return NodeKind::TableCell;
    if (type == CMARK_NODE_STRIKETHROUGH) return NodeKind::Strikethrough;
    return NodeKind::Other;
}

// True for containers whose children are blocks. Paragraphs and headings hold inlines and give
// false, and so do tables, whose extension types fall to the default.
bool holdsBlocks(cmark_node* node)
{
    switch (cmark_node_get_type(node)) {
    case CMARK_NODE_DOCUMENT:
    case CMARK_NODE_BLOCK_QUOTE:
    case CMARK_NODE_LIST:
    case CMARK_NODE_ITEM:
    case CMARK_NODE_CUSTOM_BLOCK:
    case CMARK_NODE_FOOTNOTE_DEFINITION: return true;
    default: return false;
    }
}

std::optional<SourceRange> sourceRange(cmark_node* node)
{
    const int line = cmark_node_get_start_line(node);
    // Lines count from 1, so 0 marks a node without a recorded position, such as one that was not
    // made by the parser.
    if (line <= 0) return std::nullopt;
    return SourceRange{line, cmark_node_get_start_column(node), cmark_node_get_end_line(node),
                       cmark_node_get_end_column(node)};
}

namespace {
// A string_view must not be built from a null pointer. Callers therefore cannot tell a missing
// string from an empty one.
std::string_view view(const char* s) { return s ? std::string_view(s) : std::string_view(); }
}  // namespace

std::string_view literal(cmark_node* node)
{
    // Read the chunk directly: the accessor measures the text and may copy it.
    switch (node->type) {
    case CMARK_NODE_TEXT:
    case CMARK_NODE_CODE:
    case CMARK_NODE_HTML_INLINE:
    case CMARK_NODE_HTML_BLOCK:
        return std::string_view(reinterpret_cast<const char*>(node->as.literal.data),
                                static_cast<std::size_t>(node->as.literal.len));
    // A code block keeps its text in another member of the node's union, next to its fence data,
    // so it cannot share the case above.
    case CMARK_NODE_CODE_BLOCK:
        return std::string_view(reinterpret_cast<const char*>(node->as.code.literal.data),
                                static_cast<std::size_t>(node->as.code.literal.len));
    default: return view(cmark_node_get_literal(node));
    }
}
std::string_view url(cmark_node* node) { return view(cmark_node_get_url(node)); }
std::string_view title(cmark_node* node) { return view(cmark_node_get_title(node)); }
std::string_view fenceInfo(cmark_node* node) { return view(cmark_node_get_fence_info(node)); }

// A task item is an ordinary list item with the tasklist extension attached, and nodeKind reports
// it as Item. This test is what tells them apart.
bool isTaskItem(cmark_node* item)
{
    return cmark_node_get_type(item) == CMARK_NODE_ITEM &&
           cmark_node_get_syntax_extension(item) == detail::tasklistExtension();
}

// False means either unchecked or not a task item, so ask isTaskItem first where the difference
// matters.
bool isTaskItemChecked(cmark_node* item) { return cmark_gfm_extensions_get_tasklist_item_checked(item); }

bool isTableHeaderRow(cmark_node* row) { return detail::tableRowIsHeader(row); }

int tableColumnCount(cmark_node* table) { return detail::tableColumns(table); }

std::optional<ColumnAlignment> tableColumnAlignment(cmark_node* table, int column)
{
    const std::uint8_t* alignments = detail::tableAlignments(table);
    // Both checks must come before the array is indexed: a table of three columns accepts 0 to 2.
    if (!alignments || column < 0 || column >= tableColumnCount(table)) return std::nullopt;
    switch (alignments[column]) {
    case 'l': return ColumnAlignment::Left;
    case 'c': return ColumnAlignment::Center;
    case 'r': return ColumnAlignment::Right;
    // A column with no alignment set gives the same empty result as a column out of range.
    default: return std::nullopt;
    }
}

unsigned tableCellColumnSpan(cmark_node* cell) { return detail::cellSpans(cell).columns; }
unsigned tableCellRowSpan(cmark_node* cell) { return detail::cellSpans(cell).rows; }

// The attribute text is stored in the custom inline's "on enter" string. A plain custom inline
// returns its own string here, so check for NodeKind::InlineAttributes first.
std::string_view inlineAttributes(cmark_node* node) { return view(cmark_node_get_on_enter(node)); }

}  // namespace sorvane::render
