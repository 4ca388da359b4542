// Inline source positions on continuation lines.
//
// cmark-gfm 0.29 counts the column of an inline node on the second and later
// lines of a paragraph or heading from the start of the line as stored in the
// block, that is after the container markers and the leading white space were
// stripped, plus the offset of the block's first line (commonmark/cmark#296).
// The true column is the byte column where that line's content starts in
// the parsed text. Here every inline node below such a block is moved by
// the difference, line by line.

#include "render/detail/CmarkExtensions.h"

#include <cmark-gfm/node.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace sorvane::render::detail {
namespace {

struct Lines {
    std::string_view text;
    std::vector<std::size_t> starts;  // byte offset of each line, cmark's line breaks

    explicit Lines(std::string_view t) : text(t)
    {
        starts.push_back(0);
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (t[i] == '\n' || (t[i] == '\r' && (i + 1 >= t.size() || t[i + 1] != '\n'))) starts.push_back(i + 1);
        }
    }

    // What the re-anchoring of text nodes may still read of each line.
    mutable std::vector<std::size_t> searchBudgets;

    std::size_t& searchBudget(int number) const
    {
        if (searchBudgets.empty()) {
            searchBudgets.resize(starts.size());
            for (std::size_t i = 0; i < starts.size(); ++i) {
                const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
                searchBudgets[i] = 8 * (end - starts[i]) + 4096;
            }
        }
        return searchBudgets[static_cast<std::size_t>(number - 1)];
    }

    std::string_view line(int number) const
    {
        if (number < 1 || static_cast<std::size_t>(number) > starts.size()) return {};
        const std::size_t b = starts[number - 1];
        const std::size_t e = static_cast<std::size_t>(number) < starts.size() ? starts[number] : text.size();
        return text.substr(b, e - b);
    }
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The 1-based byte column where the content of a continuation line begins:
// past at most `quotes` block-quote markers and the white space around them.
int contentColumn(std::string_view line, int quotes)
{
    std::size_t i = 0;
    for (int q = 0; q < quotes; ++q) {
        std::size_t j = i;
        while (j < line.size() && isBlank(line[j])) ++j;
        if (j >= line.size() || line[j] != '>') break;
        i = j + 1;
    }
    while (i < line.size() && isBlank(line[i])) ++i;
    return static_cast<int>(i) + 1;
}

bool hasInlineContent(cmark_node* node)
{
    const auto type = static_cast<cmark_node_type>(node->type);
    return type == CMARK_NODE_PARAGRAPH || type == CMARK_NODE_HEADING;
}

bool isBreak(cmark_node* node) { return node->type == CMARK_NODE_SOFTBREAK || node->type == CMARK_NODE_LINEBREAK; }

// Pre-order walk below `root` over the node links themselves: the library's
// iterator allocates and costs a call per event, which showed in profiles.
template <typename Visit>
void forEachDescendant(cmark_node* root, Visit visit)
{
    cmark_node* n = root->first_child;
    while (n) {
        visit(n);
        if (n->first_child) {
            n = n->first_child;
            continue;
        }
        while (n != root && !n->next) n = n->parent;
        if (n == root) return;
        n = n->next;
    }
}

template <typename Visit>
void forEachInline(cmark_node* leaf, Visit visit)
{
    forEachDescendant(leaf, visit);
}

// cmark-gfm 0.29 gives an angle-bracket autolink the columns of its place in
// the block's text, without the line's and the block's offsets that its text
// and every other inline node get. Its text starts one column after "<" and
// ends one before ">", which tells where it stands. (A shortcut reference
// link has the same shape and already stands there.) Run before the line
// corrections, which take the first node of each line as its anchor.
void anchorAutolinks(cmark_node* leaf)
{
    forEachInline(leaf, [](cmark_node* n) {
        if (n->type != CMARK_NODE_LINK) return;
        cmark_node* text = n->first_child;
        if (!text || text != n->last_child || text->type != CMARK_NODE_TEXT) return;
        if (n->start_line != n->end_line || text->start_line != n->start_line || text->end_line != n->start_line)
            return;
        if (n->end_column - n->start_column != text->end_column - text->start_column + 2) return;
        n->start_column = text->start_column - 1;
        n->end_column = text->end_column + 1;
    });
}

void correctLeaf(cmark_node* leaf, const Lines& lines)
{
    anchorAutolinks(leaf);
    const int firstLine = leaf->start_line;
    if (firstLine < 1 || leaf->end_line < firstLine) return;
    // One line and no reference definition in front: the library is right.
    const bool oneLine = leaf->end_line == firstLine || (leaf->end_line == firstLine + 1 && leaf->end_column == 0);
    if (oneLine && lines.line(firstLine).find('[') == std::string_view::npos) return;

    int quotes = 0;
    for (cmark_node* p = leaf->parent; p; p = p->parent) {
        if (p->type == CMARK_NODE_BLOCK_QUOTE) ++quotes;
    }

    // After a backslash hard break the library does not count the new line:
    // the following nodes keep the line of the text before the break.
    {
        int extraLines = 0;
        int lastLine = 0;
        bool afterHardBreak = false;
        forEachInline(leaf, [&](cmark_node* n) {
            if (n->type == CMARK_NODE_LINEBREAK) {
                afterHardBreak = true;
                return;
            }
            if (n->start_line < 1) return;
            if (afterHardBreak && n->start_line == lastLine) ++extraLines;
            afterHardBreak = false;
            lastLine = n->end_line;
            n->start_line += extraLines;
            n->end_line += extraLines;
        });
    }

    // Link reference definitions taken from the start of a paragraph leave
    // its inline lines counted from the paragraph's first line. The content
    // really starts on the first later line that begins with the first text;
    // when none does (the text is a link's, or smart punctuation changed
    // it), a paragraph's inline content ends on its last line, which tells
    // how many lines the definitions took.
    cmark_node* firstText = nullptr;
    forEachInline(leaf, [&](cmark_node* n) {
        if (!firstText && n->type == CMARK_NODE_TEXT) firstText = n;
    });
    const std::string_view firstLineText = lines.line(firstLine);
    const std::size_t firstContent = static_cast<std::size_t>(contentColumn(firstLineText, quotes) - 1);
    if (firstText && (leaf->type == CMARK_NODE_PARAGRAPH || leaf->as.heading.setext) && firstContent < firstLineText.size() &&
        firstLineText[firstContent] == '[') {
        const char* raw = cmark_node_get_literal(firstText);
        const std::string_view literal = raw ? std::string_view(raw) : std::string_view();
        const std::string_view at = firstLineText.substr(
            std::min(firstLineText.size(), static_cast<std::size_t>(std::max(0, firstText->start_column - 1))));
        if (!literal.empty() && firstText->start_line == firstLine && !at.starts_with(literal)) {
            for (int l = firstLine + 1; l <= leaf->end_line; ++l) {
                const std::string_view text = lines.line(l);
                const std::size_t c = static_cast<std::size_t>(contentColumn(text, quotes) - 1);
                if (c <= text.size() && text.substr(c).starts_with(literal)) {
                    const int lineShift = l - firstLine;
                    forEachInline(leaf, [&](cmark_node* n) {
                        if (n->start_line > 0) {
                            n->start_line += lineShift;
                            n->end_line += lineShift;
                        }
                    });
                    break;
                }
                if (l == leaf->end_line && leaf->type == CMARK_NODE_PARAGRAPH) {
                    int lastInlineLine = 0;
                    forEachInline(leaf, [&](cmark_node* n) {
                        if (n->start_line > 0) lastInlineLine = std::max(lastInlineLine, n->end_line);
                    });
                    // A block may end at column 0 of the line after it.
                    const int lastTextLine = leaf->end_column == 0 ? leaf->end_line - 1 : leaf->end_line;
                    const int lineShift = lastTextLine - lastInlineLine;
                    if (lastInlineLine >= firstLine && lineShift > 0) {
                        forEachInline(leaf, [&](cmark_node* n) {
                            if (n->start_line > 0) {
                                n->start_line += lineShift;
                                n->end_line += lineShift;
                            }
                        });
                    }
                }
            }
        }
    }
    if (leaf->end_line == firstLine) return;

    // The node that starts a line (the first one after a break) sits at the
    // line's first content column; how far the library put it off gives the
    // line's correction. Lazy continuation lines keep their leading white
    // space in the library's count, so no single formula fits every line.
    const std::size_t count = static_cast<std::size_t>(leaf->end_line - firstLine + 1);
    std::vector<int> delta(count, 0);
    std::vector<bool> known(count, false);
    bool lineStarts = true;
    forEachInline(leaf, [&](cmark_node* n) {
        if (isBreak(n)) {
            lineStarts = true;
            return;
        }
        if (!lineStarts) return;
        lineStarts = false;
        // A code span's range holds its content only, not its backticks.
        if (n->type == CMARK_NODE_CODE) return;
        const int line = n->start_line;
        if (line <= firstLine || line > leaf->end_line || known[line - firstLine]) return;
        delta[line - firstLine] = contentColumn(lines.line(line), quotes) - n->start_column;
        known[line - firstLine] = true;
    });
    const int blockOffset = leaf->start_column - 1 + leaf->internal_offset;
    for (int l = firstLine + 1; l <= leaf->end_line; ++l) {
        if (!known[l - firstLine]) delta[l - firstLine] = contentColumn(lines.line(l), quotes) - 1 - blockOffset;
    }
    const auto shift = [&](int line) {
        return line > firstLine && line <= leaf->end_line ? delta[line - firstLine] : 0;
    };
    forEachInline(leaf, [&](cmark_node* n) {
        if (n->start_line < 1) return;
        n->start_column += shift(n->start_line);
        n->end_column += shift(n->end_line);
    });
}

// A text node whose range does not slice its literal although the literal is
// written verbatim on its line: text made of an unmatched backtick run, text
// after an escaped pipe in a table cell, text before a hard break (whose
// range takes in the trailing spaces). Re-anchor it at the nearest verbatim
// occurrence.
void reanchorText(cmark_node* node, const Lines& lines)
{
    if (node->start_line < 1 || node->start_line != node->end_line) return;
    const char* raw = cmark_node_get_literal(node);
    if (!raw) return;
    const std::string_view literal(raw);
    if (literal.empty() || literal.find('\n') != std::string_view::npos) return;
    std::string_view line = lines.line(node->start_line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    const int b = node->start_column - 1;
    const int e = node->end_column;
    if (b >= 0 && e >= b && static_cast<std::size_t>(e) <= line.size()) {
        const std::string_view slice = line.substr(static_cast<std::size_t>(b), static_cast<std::size_t>(e - b));
        if (slice == literal) return;
        if (slice.starts_with(literal) &&
            slice.substr(literal.size()).find_first_not_of(" \t") == std::string_view::npos) {
            node->end_column = node->start_column + static_cast<int>(literal.size()) - 1;
            return;
        }
    }
    // The nearest occurrence (the earlier one of two as near) is looked for
    // outward from the given column. The nodes of one line share a budget
    // of bytes looked through, a few times the line: a long line of many
    // such nodes whose text stands nowhere on it verbatim (quotes that smart
    // punctuation curled, between code spans) would otherwise be read once
    // per node.
    if (line.size() < literal.size()) return;
    std::size_t& budget = lines.searchBudget(node->start_line);
    if (budget == 0) return;
    const std::size_t from = std::min(static_cast<std::size_t>(std::max(b, 0)), line.size());
    const std::size_t after = line.find(literal, from);
    const std::size_t before = from == 0 ? std::string_view::npos : line.rfind(literal, from - 1);
    const std::size_t read = (after == std::string_view::npos ? line.size() - from : after - from + literal.size()) +
                             (before == std::string_view::npos ? from : from - before);
    budget -= std::min(budget, read);
    std::size_t best = after;
    if (before != std::string_view::npos &&
        (after == std::string_view::npos || static_cast<long>(from) - static_cast<long>(before) <=
                                                static_cast<long>(after) - std::max(static_cast<long>(b), 0L))) {
        best = before;
    }
    if (best == std::string_view::npos) return;
    node->start_column = static_cast<int>(best) + 1;
    node->end_column = static_cast<int>(best + literal.size());
}

}  // namespace

void correctInlineSourcePositions(cmark_node* document, std::string_view text)
{
    const Lines lines(text);
    const cmark_node_type tableType = tableNodeTypes().table;
    forEachDescendant(document, [&](cmark_node* node) {
        if (hasInlineContent(node)) correctLeaf(node, lines);
        if (node->type == CMARK_NODE_TEXT) reanchorText(node, lines);
        if (node->type == tableType) applyTableSpans(node);
    });
}

}  // namespace sorvane::render::detail
