// `^[content](attributes)`: an inline span that carries attribute text.
// Debian's cmark-gfm has no such node, so the finished tree is rewritten: the
// brackets stay literal text there, or, when the parenthesised part happens
// to be a valid destination, "[content](...)" became a link after a "^".

#include "render/MarkdownHTMLUtils.h"
#include "render/detail/CmarkExtensions.h"

#include <cmark-gfm/node.h>

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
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

// The text children of one node joined, with the partner of each bracket and
// parenthesis found in one pass, so that every "^[" costs a look-up instead of
// a scan to the end of the paragraph. A "[" is closed by the "]" that brings
// the depth below it back, counted over all the text children (the literals
// are unescaped already). A "(" not after a backslash is closed by its ")"
// within the same text child, backslashes escaping the character after them.
// Both partners depend only on what follows, so they hold as well for the
// pieces of a text child that a rewrite leaves: the part after a span, and the
// parts moved into it (whose text between its brackets is balanced).
class SiblingText {
public:
    explicit SiblingText(cmark_node* parent)
    {
        std::vector<std::size_t> brackets, parentheses;
        for (cmark_node* c = parent->first_child; c; c = c->next) {
            if (!isText(c)) continue;
            const std::string_view t = textOf(c);
            const std::size_t start = joined_.size();
            joined_ += t;
            ends_.push_back(joined_.size());
            partners_.resize(joined_.size(), std::string_view::npos);
            parentheses.clear();
            bool escaped = false;
            for (std::size_t i = 0; i < t.size(); ++i) {
                const std::size_t at = start + i;
                if (t[i] == '[') {
                    brackets.push_back(at);
                } else if (t[i] == ']' && !brackets.empty()) {
                    partners_[brackets.back()] = at;
                    brackets.pop_back();
                }
                if (escaped) {
                    escaped = false;
                } else if (t[i] == '\\') {
                    escaped = true;
                } else if (t[i] == '(') {
                    parentheses.push_back(at);
                } else if (t[i] == ')' && !parentheses.empty()) {
                    partners_[parentheses.back()] = at;
                    parentheses.pop_back();
                }
            }
        }
    }

    char at(std::size_t offset) const { return joined_[offset]; }
    std::size_t partner(std::size_t offset) const { return partners_[offset]; }
    // Where the text child holding `offset` ended when this was made.
    std::size_t endOfChildAt(std::size_t offset) const { return *std::upper_bound(ends_.begin(), ends_.end(), offset); }

private:
    std::string joined_;
    std::vector<std::size_t> ends_;
    std::vector<std::size_t> partners_;
};

// The stretch of a `SiblingText` that a node's text children hold.
struct TextRegion {
    std::shared_ptr<const SiblingText> text;
    std::size_t begin = 0;
    std::size_t end = std::string_view::npos;
};

bool holdsCaretBracket(cmark_node* parent)
{
    for (cmark_node* c = parent->first_child; c; c = c->next) {
        if (isText(c) && textOf(c).find("^[") != std::string_view::npos) return true;
    }
    return false;
}

class Rewriter {
public:
    explicit Rewriter(std::string_view text) : text_(text), starts_(MarkdownHTML::parserLineStartOffsets(text)) {}

    void visit(cmark_node* node)
    {
        // The text of an autolink ("<https://...>") is its address.
        if (isAutolink(node)) return;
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
        // A span made from text holds a stretch of its parent's text.
        TextRegion region;
        if (const auto it = spanRegions_.find(parent); it != spanRegions_.end()) {
            region = std::move(it->second);
            spanRegions_.erase(it);
        } else if (holdsCaretBracket(parent)) {
            region.text = std::make_shared<const SiblingText>(parent);
        }
        rest_ = {};
        std::size_t position = region.begin;
        for (cmark_node* child = parent->first_child; child;) {
            cmark_node* next = child->next;
            if (child->type == CMARK_NODE_LINK && isText(child->prev) && textOf(child->prev).ends_with('^')) {
                if (cmark_node* made = fromLink(child)) next = made->next;
            } else if (isText(child) && region.text) {
                if (cmark_node* made = fromText(region, child, position)) next = made->next;
            }
            child = next;
        }
    }

    bool isAutolink(cmark_node* node) const
    {
        if (node->type != CMARK_NODE_LINK) return false;
        const std::size_t begin = offset(node->start_line, node->start_column);
        return begin != std::string_view::npos && begin < text_.size() && text_[begin] == '<';
    }

    // Whether `at` holds a character that no backslash before it escapes.
    bool unescapedAt(std::size_t at) const
    {
        std::size_t backslashes = 0;
        while (backslashes < at && text_[at - 1 - backslashes] == '\\') ++backslashes;
        return backslashes % 2 == 0;
    }

    // "^" + link: the attribute text is the link's parenthesised source. The
    // caret must be written right before the link, not escaped or spelt as a
    // character reference.
    cmark_node* fromLink(cmark_node* link)
    {
        const std::size_t begin = offset(link->start_line, link->start_column);
        const std::size_t end = offset(link->end_line, link->end_column);
        if (begin == std::string_view::npos || end == std::string_view::npos || end <= begin || text_[begin] != '[' ||
            text_[end] != ')' || begin == 0 || text_[begin - 1] != '^' || !unescapedAt(begin - 1)) {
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

    // "^[" in text, then siblings, then "](attributes)" in a later (or the
    // same) text. Only the first "^[" of a text child is tried; what follows a
    // span comes back as a text child of its own and is tried in turn.
    // `position` is where `first` begins in the region's text, and moves on.
    cmark_node* fromText(const TextRegion& region, cmark_node* first, std::size_t& position)
    {
        const SiblingText& siblings = *region.text;
        const bool held = first == rest_.node && rest_.held;
        const std::string_view s = held ? rest_.text : textOf(first);
        rest_ = {};
        const std::size_t start = position;
        position += s.size();

        const auto giveUp = [&]() -> cmark_node* {
            if (held) cmark_node_set_literal(first, std::string(s).c_str());
            return nullptr;
        };
        const std::size_t caret = s.find("^[");
        if (caret == std::string_view::npos || (!held && !writtenInSource(first, s))) return giveUp();
        const std::size_t bracket = siblings.partner(start + caret + 1);
        if (bracket == std::string_view::npos) return giveUp();
        const std::size_t childEnd = std::min(siblings.endOfChildAt(bracket), region.end);
        if (bracket + 1 >= childEnd || siblings.at(bracket + 1) != '(') return giveUp();
        const std::size_t close = siblings.partner(bracket + 1);
        if (close == std::string_view::npos || close >= region.end) return giveUp();

        cmark_node* last = first;
        std::size_t lastStart = start;
        std::string_view lastText = s;
        for (cmark_node* n = first->next; bracket >= lastStart + lastText.size(); n = n->next) {
            if (!n) return giveUp();
            if (!isText(n)) continue;
            lastStart += lastText.size();
            last = n;
            lastText = textOf(n);
        }
        position = close + 1;
        cmark_node* span = build(first, s, held, caret, last, lastText, bracket - lastStart, close - lastStart);
        spanRegions_[span] = {region.text, start + caret + 2, bracket};
        return span;
    }

    // Whether the source of a text child holds "^[" as written: a text that
    // has it only from escapes ("\\^[", "^\\[") or character references makes
    // no span. A child without a usable range is taken as it reads.
    bool writtenInSource(cmark_node* child, std::string_view childText) const
    {
        const std::size_t begin = offset(child->start_line, child->start_column);
        const std::size_t end = offset(child->end_line, child->end_column);
        if (begin == std::string_view::npos || end == std::string_view::npos || end < begin || end >= text_.size()) {
            return true;
        }
        const std::string_view source = text_.substr(begin, end + 1 - begin);
        if (source == childText) return true;
        for (std::size_t at = source.find("^["); at != std::string_view::npos; at = source.find("^[", at + 1)) {
            if (unescapedAt(begin + at)) return true;
        }
        return false;
    }

    // What follows the span in `last` stays behind it as a text child. When it
    // is cut from `first`'s own text, `rest_` holds its text until it is tried,
    // so a run of spans in one text does not copy the rest once per span.
    cmark_node* build(cmark_node* first, std::string_view firstText, bool held, std::size_t caret, cmark_node* last,
                      std::string_view lastText, std::size_t bracket, std::size_t close)
    {
        const std::string attributes(lastText.substr(bracket + 2, close - bracket - 2));
        cmark_node* span = makeInlineAttributesNode(cmark_node_mem(first), attributes);
        span->start_line = first->start_line;
        span->start_column = first->start_column + static_cast<int>(caret);
        span->end_line = last->end_line;
        span->end_column = last->start_column + static_cast<int>(close);
        cmark_node_insert_after(first, span);

        if (first == last) {
            const std::string_view inner = firstText.substr(caret + 2, bracket - caret - 2);
            if (!inner.empty()) cmark_node_append_child(span, newText(first, inner));
        } else {
            const std::string_view head = firstText.substr(caret + 2);
            if (!head.empty()) cmark_node_append_child(span, newText(first, head));
            while (span->next && span->next != last) cmark_node_append_child(span, span->next);
            const std::string_view tail = lastText.substr(0, bracket);
            if (!tail.empty()) cmark_node_append_child(span, newText(last, tail));
        }

        const std::string_view rest = lastText.substr(close + 1);
        if (first != last) {
            if (rest.empty()) {
                cmark_node_free(last);
            } else {
                cmark_node_set_literal(last, std::string(rest).c_str());
            }
        } else if (!rest.empty()) {
            std::string_view kept = rest;
            if (!held) {
                restText_.assign(rest);
                kept = restText_;
            }
            cmark_node* node = newText(first, {});
            cmark_node_insert_after(span, node);
            rest_ = {node, true, kept};
        }
        const std::string before(firstText.substr(0, caret));
        if (before.empty()) {
            cmark_node_free(first);
        } else {
            cmark_node_set_literal(first, before.c_str());
        }
        return span;
    }

    struct Rest {
        cmark_node* node = nullptr;
        bool held = false;  // its text is `text`, not yet its literal
        std::string_view text;
    };

    std::string_view text_;
    std::vector<std::size_t> starts_;
    Rest rest_;
    std::string restText_;
    std::unordered_map<cmark_node*, TextRegion> spanRegions_;
};

}  // namespace

void applyInlineAttributes(cmark_node* document, std::string_view text)
{
    if (text.find("^[") == std::string_view::npos) return;
    Rewriter(text).visit(document);
}

}  // namespace sorvane::render::detail
