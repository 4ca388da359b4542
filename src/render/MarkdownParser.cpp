/*
 * Builds a cmark tree from Markdown text, one parse at a time across the process, with the table,
 * strikethrough and task list extensions attached. The plain route returns the tree as parsed; the
 * full route then hands it to post-passes that change it in place. Node helpers keep extra facts
 * in a node's user data: packed spans, or the address of a tag.
 */
#include "render/MarkdownParser.h"

#include "render/detail/CmarkExtensions.h"

#include <cmark-gfm-core-extensions.h>

#include <cstdint>
#include <mutex>

namespace sorvane::render {

void CmarkNodeDeleter::operator()(cmark_node* node) const
{
    if (node) cmark_node_free(node);
}

namespace detail {
namespace {

struct Extensions {
    cmark_syntax_extension* strikethrough = nullptr;
    cmark_syntax_extension* tasklist = nullptr;
};

// The library guards its registration with a plain static flag, so two
// threads arriving together could register the plug-in twice.
const Extensions& extensions()
{
    // A function-local static is initialised once while other threads wait, so registration is
    // complete before either pointer is read; a failed lookup leaves null.
    static const Extensions found = [] {
        cmark_gfm_core_extensions_ensure_registered();
        return Extensions{cmark_find_syntax_extension("strikethrough"), cmark_find_syntax_extension("tasklist")};
    }();
    return found;
}

// Bit 40 lies just above two 20-bit fields, so stored spans of 0 and 0 still differ from null user
// data.
constexpr std::uintptr_t spanMarker = std::uintptr_t(1) << 40;
char inlineAttributesTag;

}  // namespace

cmark_syntax_extension* strikethroughExtension() { return extensions().strikethrough; }
cmark_syntax_extension* tasklistExtension() { return extensions().tasklist; }

CellSpans cellSpans(cmark_node* cell)
{
    const auto value = reinterpret_cast<std::uintptr_t>(cmark_node_get_user_data(cell));
    if (!(value & spanMarker)) return {};
    return CellSpans{static_cast<unsigned>(value & 0xFFFFF), static_cast<unsigned>((value >> 20) & 0xFFFFF)};
}

// Columns take bits 0 to 19 and rows bits 20 to 39, higher bits being masked off: 3 rows and 2
// columns give 3 * 1048576 + 2 = 3145730, plus the marker. The result is a number and must not be
// dereferenced.
void setCellSpans(cmark_node* cell, CellSpans spans)
{
    const std::uintptr_t value =
        spanMarker | (std::uintptr_t(spans.rows & 0xFFFFF) << 20) | std::uintptr_t(spans.columns & 0xFFFFF);
    cmark_node_set_user_data(cell, reinterpret_cast<void*>(value));
}

bool isInlineAttributesNode(cmark_node* node)
{
    return cmark_node_get_type(node) == CMARK_NODE_CUSTOM_INLINE &&
           cmark_node_get_user_data(node) == &inlineAttributesTag;
}

cmark_node* makeInlineAttributesNode(cmark_mem* mem, std::string_view attributes)
{
    cmark_node* node = cmark_node_new_with_mem(CMARK_NODE_CUSTOM_INLINE, mem);
    // The C setter needs a terminating null, which a string_view does not promise; it copies the
    // text, so this local may go.
    const std::string copy(attributes);
    cmark_node_set_on_enter(node, copy.c_str());
    cmark_node_set_on_exit(node, "");
    cmark_node_set_user_data(node, &inlineAttributesTag);
    return node;
}

}  // namespace detail

namespace {

cmark_node* parseWithExtensions(std::string_view text, int options)
{
    const auto& ext = detail::extensions();
    static std::mutex parseLock;
    // Each parse adds and removes the extensions' special characters in a
    // table shared by the whole process (github/cmark-gfm#176).
    std::lock_guard lock(parseLock);
    cmark_parser* parser = cmark_parser_new(options);
    for (cmark_syntax_extension* e : {detail::tableExtension(), ext.strikethrough, ext.tasklist}) {
        if (e) cmark_parser_attach_syntax_extension(parser, e);
    }
    cmark_parser_feed(parser, text.data(), text.size());
    cmark_node* document = cmark_parser_finish(parser);
    cmark_parser_free(parser);
    return document;
}

}  // namespace

MarkdownDocument parseMarkdownPlain(std::string_view text)
{
    cmark_node* document = parseWithExtensions(text, CMARK_OPT_DEFAULT);
    if (!document) document = cmark_node_new(CMARK_NODE_DOCUMENT);
    return MarkdownDocument(document);
}

MarkdownDocument parseMarkdown(std::string_view text)
{
    cmark_node* document = parseWithExtensions(text, CMARK_OPT_SMART | CMARK_OPT_SOURCEPOS);
    if (!document) document = cmark_node_new(CMARK_NODE_DOCUMENT);
    // The post-passes only touch this tree, so they run outside the lock.
    detail::correctInlineSourcePositions(document, text);  // also derives table spans
    detail::applyInlineAttributes(document, text);
    // A pass placed after this one would find text and source range out of step, since the box is
    // cut from text nodes without moving their columns.
    detail::recognizeQuotedTaskItems(document, text);
    return MarkdownDocument(document);
}

}  // namespace sorvane::render
