#pragma once

#include <cmark-gfm.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace sorvane::render {

/// The node kinds the formatter tells apart, including those of the
/// extensions (whose type numbers are only known at run time).
enum class NodeKind {
    Document, BlockQuote, List, Item, CodeBlock, HTMLBlock, CustomBlock, Paragraph, Heading, ThematicBreak,
    FootnoteDefinition, Table, TableRow, TableCell,
    Text, SoftBreak, LineBreak, Code, HTMLInline, CustomInline, Emphasis, Strong, Link, Image, FootnoteReference,
    Strikethrough, InlineAttributes, Other,
};

NodeKind nodeKind(cmark_node* node);

/// A parser source range: lines and byte columns from 1, the end inclusive as
/// the library gives it (a block that ends at a blank line has end column 0).
struct SourceRange {
    int startLine = 0;
    int startColumn = 0;
    int endLine = 0;
    int endColumn = 0;
    bool operator==(const SourceRange&) const = default;
};

/// The node's range, or nothing when the parser recorded none (line 0).
std::optional<SourceRange> sourceRange(cmark_node* node);

/// Node text as a view (empty for none).
std::string_view literal(cmark_node* node);
std::string_view url(cmark_node* node);
std::string_view title(cmark_node* node);
std::string_view fenceInfo(cmark_node* node);

bool isTaskItem(cmark_node* item);
bool isTaskItemChecked(cmark_node* item);
bool isTableHeaderRow(cmark_node* row);

enum class ColumnAlignment { Left, Center, Right };
/// Alignment of a table column, nothing for an unaligned one.
std::optional<ColumnAlignment> tableColumnAlignment(cmark_node* table, int column);
int tableColumnCount(cmark_node* table);

/// Cell spans set by the parse; 1 by default, 0 for a cell that another one
/// covers.
unsigned tableCellColumnSpan(cmark_node* cell);
unsigned tableCellRowSpan(cmark_node* cell);

/// The attribute text of an inline-attributes node (without parentheses).
std::string_view inlineAttributes(cmark_node* node);

/// Whether the node may hold blocks: the document, block quotes, lists,
/// items, custom blocks and footnote definitions.
bool holdsBlocks(cmark_node* node);

/// Calls `visit` for every block below `root` in document order, going down
/// only into blocks that may hold blocks: the inlines of paragraphs, headings
/// and tables, which make up most of a tree, are not walked.
template <typename Visit>
void forEachBlock(cmark_node* root, Visit&& visit)
{
    cmark_node* node = cmark_node_first_child(root);
    while (node) {
        visit(node);
        if (cmark_node* down = holdsBlocks(node) ? cmark_node_first_child(node) : nullptr) {
            node = down;
            continue;
        }
        while (node != root && !cmark_node_next(node)) node = cmark_node_parent(node);
        if (node == root) return;
        node = cmark_node_next(node);
    }
}

}  // namespace sorvane::render
