// `^[content](attributes)`: an inline span that carries attribute text.
// Debian's cmark-gfm has no such node, so the finished tree is rewritten: the
// brackets stay literal text there, or, when the parenthesised part happens
// to be a valid destination, "[content](...)" became a link after a "^".

#include "render/MarkdownHTMLUtils.h"
#include "render/detail/CmarkExtensions.h"

#include <cmark-gfm/node.h>

#include <string>
#include <vector>

namespace sorvane::render::detail {
namespace {

bool isText(cmark_node* n) { return n && n->type == CMARK_NODE_TEXT; }

std::string_view textOf(cmark_node* n)
{
    const char* s = cmark_node_get_literal(n);
    return s ? std::string_view(s) : std::string_view();
}

cmark_node* newText(cmark_node* like, std::string_view text)
{
    cmark_node* node = cmark_node_new_with_mem(CMARK_NODE_TEXT, cmark_node_mem(like));
    const std::string copy(text);
    cmark_node_set_literal(node, copy.c_str());
    node->start_line = node->end_line = like->start_line;
    node->start_column = like->start_column;
    node->end_column = like->end_column;
    return node;
}

// The closing ")" of attribute text starting at `from`, balancing nested
// parentheses and honouring backslash escapes; npos when the line ends first.
std::size_t closingParenthesis(std::string_view s, std::size_t from)
{
    int depth = 0;
    for (std::size_t i = from; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\\') {
            ++i;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (depth == 0) return i;
            --depth;
        }
    }
    return std::string_view::npos;
}

class Rewriter {
public:
    explicit Rewriter(std::string_view text) : text_(text), starts_(MarkdownHTML::parserLineStartOffsets(text)) {}

    void visit(cmark_node* node)
    {
        rewriteChildren(node);
        for (cmark_node* c = node->first_child; c; c = c->next) visit(c);
    }

private:
    std::size_t offset(int line, int column) const
    {
        if (line < 1 || static_cast<std::size_t>(line) > starts_.size() || column < 1) return std::string_view::npos;
        const std::size_t o = starts_[line - 1] + static_cast<std::size_t>(column - 1);
        return o <= text_.size() ? o : std::string_view::npos;
    }

    void rewriteChildren(cmark_node* parent)
    {
        for (cmark_node* child = parent->first_child; child;) {
            cmark_node* next = child->next;
            if (child->type == CMARK_NODE_LINK && isText(child->prev) && textOf(child->prev).ends_with('^')) {
                if (cmark_node* made = fromLink(child)) next = made->next;
            } else if (isText(child)) {
                if (cmark_node* made = fromText(child)) next = made->next;
            }
            child = next;
        }
    }

    // "^" + link: the attribute text is the link's parenthesised source.
    cmark_node* fromLink(cmark_node* link)
    {
        const std::size_t begin = offset(link->start_line, link->start_column);
        const std::size_t end = offset(link->end_line, link->end_column);
        if (begin == std::string_view::npos || end == std::string_view::npos || end <= begin || text_[begin] != '[' ||
            text_[end] != ')') {
            return nullptr;
        }
        // The "](" that closes the link text, at bracket depth 0.
        std::size_t open = std::string_view::npos;
        int depth = 0;
        for (std::size_t i = begin + 1; i < end; ++i) {
            const char c = text_[i];
            if (c == '\\') {
                ++i;
            } else if (c == '[') {
                ++depth;
            } else if (c == ']') {
                if (depth-- > 0) continue;
                if (text_[i + 1] == '(') open = i + 2;
                break;
            }
        }
        if (open == std::string_view::npos) return nullptr;
        cmark_node* caret = link->prev;
        cmark_node* span = makeInlineAttributesNode(cmark_node_mem(link), text_.substr(open, end - open));
        span->start_line = caret->end_line;
        span->start_column = caret->end_column;
        span->end_line = link->end_line;
        span->end_column = link->end_column;
        while (cmark_node* c = link->first_child) cmark_node_append_child(span, c);
        cmark_node_insert_before(link, span);
        cmark_node_free(link);
        const std::string_view before = textOf(caret);
        if (before.size() == 1) {
            cmark_node_free(caret);
        } else {
            const std::string trimmed(before.substr(0, before.size() - 1));
            cmark_node_set_literal(caret, trimmed.c_str());
            if (caret->end_column > caret->start_column) --caret->end_column;
        }
        return span;
    }

    // "^[" in text, then siblings, then "](attributes)" in a later (or the same) text.
    cmark_node* fromText(cmark_node* first)
    {
        const std::string_view s = textOf(first);
        const std::size_t caret = s.find("^[");
        if (caret == std::string_view::npos) return nullptr;

        int depth = 0;
        for (cmark_node* n = first; n; n = n->next) {
            if (!isText(n)) continue;
            const std::string_view t = textOf(n);
            for (std::size_t i = (n == first ? caret + 2 : 0); i < t.size(); ++i) {
                if (t[i] == '[') {
                    ++depth;
                } else if (t[i] == ']') {
                    if (depth > 0) {
                        --depth;
                        continue;
                    }
                    if (i + 1 >= t.size() || t[i + 1] != '(') return nullptr;
                    const std::size_t close = closingParenthesis(t, i + 2);
                    if (close == std::string_view::npos) return nullptr;
                    return build(first, caret, n, i, close);
                }
            }
        }
        return nullptr;
    }

    cmark_node* build(cmark_node* first, std::size_t caret, cmark_node* last, std::size_t bracket, std::size_t close)
    {
        const std::string firstText(textOf(first));
        const std::string lastText(textOf(last));
        const std::string attributes = lastText.substr(bracket + 2, close - bracket - 2);
        cmark_node* span = makeInlineAttributesNode(cmark_node_mem(first), attributes);
        span->start_line = first->start_line;
        span->start_column = first->start_column + static_cast<int>(caret);
        span->end_line = last->end_line;
        span->end_column = last->start_column + static_cast<int>(close);
        cmark_node_insert_after(first, span);

        if (first == last) {
            const std::string inner = firstText.substr(caret + 2, bracket - caret - 2);
            if (!inner.empty()) cmark_node_append_child(span, newText(first, inner));
        } else {
            const std::string head = firstText.substr(caret + 2);
            if (!head.empty()) cmark_node_append_child(span, newText(first, head));
            while (span->next && span->next != last) cmark_node_append_child(span, span->next);
            const std::string tail = lastText.substr(0, bracket);
            if (!tail.empty()) cmark_node_append_child(span, newText(last, tail));
        }

        const std::string rest = lastText.substr(close + 1);
        if (first != last) {
            if (rest.empty()) {
                cmark_node_free(last);
            } else {
                cmark_node_set_literal(last, rest.c_str());
            }
        } else if (!rest.empty()) {
            cmark_node_insert_after(span, newText(first, rest));
        }
        const std::string before = firstText.substr(0, caret);
        if (before.empty()) {
            cmark_node_free(first);
        } else {
            cmark_node_set_literal(first, before.c_str());
        }
        return span;
    }

    std::string_view text_;
    std::vector<std::size_t> starts_;
};

}  // namespace

void applyInlineAttributes(cmark_node* document, std::string_view text)
{
    if (text.find("^[") == std::string_view::npos) return;
    Rewriter(text).visit(document);
}

}  // namespace sorvane::render::detail
