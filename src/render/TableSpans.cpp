// Table cell spans, which Debian's cmark-gfm does not parse: a body cell that
// holds only "^" joins the cell above it, and an empty cell written as "||"
// (no character between the pipes) joins the cell before it. The covered
// cell gets span 0 and the covering one grows by one.

#include "render/detail/CmarkExtensions.h"

#include <vector>

namespace sorvane::render::detail {
namespace {

bool isZeroWidth(cmark_node* cell)
{
    const int start = cmark_node_get_start_column(cell);
    return start > 0 && cmark_node_get_end_column(cell) < start && !cmark_node_first_child(cell);
}

bool isRowSpanMarker(cmark_node* cell)
{
    cmark_node* child = cmark_node_first_child(cell);
    if (!child || cmark_node_next(child) || cmark_node_get_type(child) != CMARK_NODE_TEXT) return false;
    const char* text = cmark_node_get_literal(child);
    return text && std::string_view(text) == "^";
}

void applyToTable(cmark_node* table)
{
    std::vector<cmark_node*> above;  // covering cell of each grid column in the previous row
    bool firstRow = true;
    for (cmark_node* row = cmark_node_first_child(table); row; row = cmark_node_next(row)) {
        if (cmark_node_get_type(row) != tableNodeTypes().row) continue;
        std::vector<cmark_node*> current;
        cmark_node* previousOrigin = nullptr;
        const bool body = !firstRow && !tableRowIsHeader(row);
        for (cmark_node* cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell)) {
            const std::size_t column = current.size();
            if (previousOrigin && isZeroWidth(cell)) {
                CellSpans spans = cellSpans(previousOrigin);
                ++spans.columns;
                setCellSpans(previousOrigin, spans);
                setCellSpans(cell, CellSpans{0, 1});
                current.push_back(previousOrigin);
                continue;
            }
            if (body && column < above.size() && above[column] && isRowSpanMarker(cell) &&
                !tableRowIsHeader(cmark_node_parent(above[column]))) {
                cmark_node* origin = above[column];
                CellSpans spans = cellSpans(origin);
                ++spans.rows;
                setCellSpans(origin, spans);
                setCellSpans(cell, CellSpans{1, 0});
                current.push_back(origin);
                previousOrigin = nullptr;
                continue;
            }
            current.push_back(cell);
            previousOrigin = cell;
        }
        above = std::move(current);
        firstRow = false;
    }
}

}  // namespace

void applyTableSpans(cmark_node* table) { applyToTable(table); }

}  // namespace sorvane::render::detail
