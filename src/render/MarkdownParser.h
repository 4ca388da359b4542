#pragma once

#include <cmark-gfm.h>

#include <memory>
#include <string_view>

namespace sorvane::render {

// ---- The parsed tree --------------------------------------------------------

struct CmarkNodeDeleter {
    void operator()(cmark_node* node) const;
};

/// A document tree owned by the caller; freeing it touches no shared state, so
/// trees may be walked and freed on any thread.
using MarkdownDocument = std::unique_ptr<cmark_node, CmarkNodeDeleter>;

// ---- Parsing ----------------------------------------------------------------

/// Parses text with the page's set-up: the extensions "table",
/// "strikethrough" and "tasklist", smart punctuation and source positions.
/// On top of the library it
///  - corrects inline source positions on continuation lines that begin with
///    white space or block-quote markers (the library counts those columns
///    from the stripped line: commonmark/cmark#296), so every inline range
///    indexes the parsed text;
///  - derives table cell spans: a body cell holding only "^" joins the cell
///    above, an empty cell written as "||" joins the cell before it;
///  - turns `^[content](attributes)` into an inline-attributes node.
/// Parses are serialised by one process-wide lock: the library's extensions
/// keep per-parse state in process-global tables. The text should be valid
/// UTF-8 (see sanitizeUtf8); nothing is ever null on return.
MarkdownDocument parseMarkdown(std::string_view text);

/// Parses text with the same extensions and no other option and no post-pass:
/// the tree the library itself gives, punctuation as written. Block structure
/// (and so every heading) is the same as parseMarkdown's.
MarkdownDocument parseMarkdownPlain(std::string_view text);

}  // namespace sorvane::render
