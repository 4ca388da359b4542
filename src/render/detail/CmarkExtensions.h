#pragma once

// Internals of the cmark-gfm binding; not for callers outside src/render.

#include <cmark-gfm.h>
#include <cmark-gfm-extension_api.h>

#include <cstdint>
#include <string_view>

extern "C" {
// Exported by libcmark-gfm-extensions but not declared by Debian's headers.
extern cmark_node_type CMARK_NODE_STRIKETHROUGH;
}

namespace sorvane::render::detail {

/// Registers the core extensions once per process and answers them.
cmark_syntax_extension* strikethroughExtension();
cmark_syntax_extension* tasklistExtension();

/// Our own table syntax (the library's builds rows in quadratic time), made
/// once per process, with the node types it makes.
cmark_syntax_extension* tableExtension();
struct TableNodeTypes {
    cmark_node_type table = CMARK_NODE_NONE;
    cmark_node_type row = CMARK_NODE_NONE;
    cmark_node_type cell = CMARK_NODE_NONE;
};
const TableNodeTypes& tableNodeTypes();
bool tableRowIsHeader(cmark_node* row);
int tableColumns(cmark_node* table);
/// One of 'l', 'c', 'r' or 0 per column; null for a node that is no table.
const std::uint8_t* tableAlignments(cmark_node* table);

struct CellSpans {
    unsigned columns = 1;
    unsigned rows = 1;
};
CellSpans cellSpans(cmark_node* cell);
void setCellSpans(cmark_node* cell, CellSpans spans);

bool isInlineAttributesNode(cmark_node* node);
/// A custom inline node that stands for `^[...](attributes)`.
cmark_node* makeInlineAttributesNode(cmark_mem* mem, std::string_view attributes);

// The post-passes of a parse, run on the finished tree. `text` is the parsed
// text. The position walk also calls applyTableSpans on every table it meets.
void correctInlineSourcePositions(cmark_node* document, std::string_view text);
void applyTableSpans(cmark_node* table);
void applyInlineAttributes(cmark_node* document, std::string_view text);
/// Makes items in block quotes whose text starts with a task box task items.
void recognizeQuotedTaskItems(cmark_node* document, std::string_view text);

}  // namespace sorvane::render::detail
