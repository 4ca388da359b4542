/*
 * Writes the inline nodes of a Markdown tree as HTML, with the visits appending to the shared
 * result string. Text goes from visitText through appendTextHTML, which picks between plain
 * highlight rendering and linkBareURLs and, inside a table cell, passes the HTML on to
 * appendTableLineBreaks. Whether bare addresses become links depends on state the other visits
 * keep: visitLink raises markdownLinkDepth around its children, and visitHTMLInline records open
 * raw tags in rawHTMLLinkExclusions. Nodes must therefore be visited in document order, since a
 * text is judged by what came before it.
 */
#include "render/EscapingHTMLFormatter.h"

#include "render/BareURLs.h"
#include "render/HTMLEscaping.h"
#include "render/HighlightMarkRendering.h"
#include "render/TypedText.h"

#include <array>

namespace sorvane::render {
namespace {

constexpr std::array<std::string_view, 6> trackedRawTags = {"a", "code", "pre", "script", "style", "textarea"};

bool isHTMLSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// `^<T(?:\s|>)` on lower-cased raw HTML.
bool opensTag(std::string_view lower, std::string_view tag)
{
    // The size test leaves room for the "<" and one character after the name, so reading index
    // tag.size() + 1 stays in range. That character keeps an abbr tag from counting as "a": after
    // the "a" comes "b", neither white space nor ">".
    if (lower.size() < tag.size() + 2 || lower[0] != '<' || lower.substr(1, tag.size()) != tag) return false;
    const char after = lower[tag.size() + 1];
    return isHTMLSpace(after) || after == '>';
}

// `^</T\s*>` on lower-cased raw HTML.
bool closesTag(std::string_view lower, std::string_view tag)
{
    if (lower.size() < tag.size() + 3 || !lower.starts_with("</") || lower.substr(2, tag.size()) != tag) return false;
    std::size_t i = tag.size() + 2;
    while (i < lower.size() && isHTMLSpace(lower[i])) ++i;
    return i < lower.size() && lower[i] == '>';
}

// Gathers the text below a node without its markup, for an alt attribute: "a **b** c" gives "a b
// c". The iterator also reports the node itself and exit events, which add nothing here, and it
// must be freed after the walk.
void appendPlainText(std::string& out, cmark_node* node)
{
    cmark_iter* iter = cmark_iter_new(node);
    cmark_event_type event;
    while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
        cmark_node* n = cmark_iter_get_node(iter);
        if (event != CMARK_EVENT_ENTER || n == node) continue;
        switch (nodeKind(n)) {
        case NodeKind::Text:
        case NodeKind::Code:
        case NodeKind::HTMLInline: out += literal(n); break;
        case NodeKind::SoftBreak:
        case NodeKind::LineBreak: out += ' '; break;
        default: break;
        }
    }
    cmark_iter_free(iter);
}

}  // namespace

std::string EscapingHTMLFormatter::linkBareURLs(std::string_view text, std::string_view source) const
{
    if (!detectsBareURLs || markdownLinkDepth != 0 || !rawHTMLLinkExclusions.empty() ||
        !mayContainBareURL(text, false)) {
        return renderHighlightMarks(text);
    }
    // Addresses are looked for in the text as typed, so smart punctuation
    // neither changes nor ends them. Markers become spaces for the search, so
    // an address never runs into one and every offset stays where it was.
    TypedText typed = typedText(text, source);
    std::string& searched = typed.text;
    for (char& c : searched) {
        if (c >= '\x1C' && c <= '\x1F') c = ' ';
    }
    std::string out;
    std::size_t last = 0;
    for (const BareURLMatch& match : findBareURLs(searched)) {
        // An end inside a character typed as several moves to its start.
        std::size_t end = match.end;
        while (typed.nodeOffsets[end] == std::string::npos) --end;
        // Matches are offsets into the typed text, while nodeOffsets leads back to the node's own
        // text, in which last is counted. Matches must come in rising order without overlap, or
        // begin - last would wrap around.
        const std::size_t begin = typed.nodeOffsets[match.begin];
        // A match without a usable start, or shrunk to nothing, is passed over with last
        // unchanged, so its characters go out with the next plain stretch.
        if (end <= match.begin || begin == std::string::npos) continue;
        const std::string_view address = std::string_view(searched).substr(match.begin, end - match.begin);
        appendHighlightMarks(out, text.substr(last, begin - last));
        out += "<a href=\"";
        appendEscapedHTMLAttribute(out, address);
        out += "\">";
        appendEscapedHTMLText(out, address);
        out += "</a>";
        last = typed.nodeOffsets[end];
    }
    appendHighlightMarks(out, text.substr(last));
    return out;
}

void EscapingHTMLFormatter::appendTextHTML(std::string_view text, std::string_view source)
{
    // The same test that linkBareURLs makes, taken first so that text without links outside a
    // table is appended straight to result, with no temporary string.
    const bool linking = detectsBareURLs && markdownLinkDepth == 0 && rawHTMLLinkExclusions.empty() &&
                         mayContainBareURL(text, false);
    if (tableCellDepth > 0) {
        const std::string html = linking ? linkBareURLs(text, source) : renderHighlightMarks(text);
        appendTableLineBreaks(result, html);
    } else if (linking) {
        result += linkBareURLs(text, source);
    } else {
        appendHighlightMarks(result, text);
    }
}

// The parsed text from where a text node was read to the end of that line
// (a text node never spans lines). The end of the node's range is not used:
// the library gives a text that ends in "~" at a paragraph's end the end
// column 0.
std::string_view EscapingHTMLFormatter::textSource(cmark_node* text) const
{
    const std::optional<SourceRange> range = sourceRange(text);
    if (!range) return {};
    return sourceText(range->startLine, range->startColumn);
}

void EscapingHTMLFormatter::visitText(cmark_node* node)
{
    std::string_view text = literal(node);
    std::string_view source = detectsBareURLs ? textSource(node) : std::string_view();
    // Text and source must lose the same prefix to stay aligned; a source that does not begin with
    // it is dropped instead. The reset makes the prefix count once: with "- " set by
    // visitListParagraph, "- item" becomes "item".
    if (sourceListPrefixToStrip && text.starts_with(*sourceListPrefixToStrip)) {
        text.remove_prefix(sourceListPrefixToStrip->size());
        source = source.starts_with(*sourceListPrefixToStrip) ? source.substr(sourceListPrefixToStrip->size())
                                                              : std::string_view();
        sourceListPrefixToStrip.reset();
    }
    appendTextHTML(text, source);
}

void EscapingHTMLFormatter::visitCode(cmark_node* node)
{
    // Text after the code starts afresh, so no line break is worked out between it and the text
    // before.
    tableCellPreviousScalar.reset();
    result += "<code>";
    appendEscapedHTMLText(result, literal(node));
    result += "</code>";
}

void EscapingHTMLFormatter::visitHTMLInline(cmark_node* node)
{
    const std::string_view raw = literal(node);
    if (detectsBareURLs) {
        std::string lower(raw);
        for (char& c : lower) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        }
        for (const std::string_view tag : trackedRawTags) {
            if (opensTag(lower, tag)) {
                rawHTMLLinkExclusions.emplace_back(tag);
            } else if (closesTag(lower, tag)) {
                for (auto it = rawHTMLLinkExclusions.rbegin(); it != rawHTMLLinkExclusions.rend(); ++it) {
                    if (*it == tag) {
                        // The base of a reverse iterator lies one past its element, so the base of
                        // the next one is the element itself. With a, code, a open, a closing a
                        // removes the last entry and leaves a, code; a closing tag with no open
                        // partner changes nothing.
                        rawHTMLLinkExclusions.erase(std::next(it).base());
                        break;
                    }
                }
            }
        }
    }
    result += raw;
}

bool EscapingHTMLFormatter::hasDoubleTildeSource(cmark_node* node) const
{
    const auto range = sourceRange(node);
    if (!range || range->startLine < 1 || static_cast<std::size_t>(range->startLine) > parsedSourceLines.size() ||
        range->startColumn < 1) {
        // Without a usable position the node counts as written with two tildes.
        return true;
    }
    const std::string_view line = parsedSourceLines[static_cast<std::size_t>(range->startLine - 1)];
    const std::size_t at = static_cast<std::size_t>(range->startColumn - 1);
    if (at + 2 > line.size()) return false;
    return line[at] == '~' && line[at + 1] == '~';
}

void EscapingHTMLFormatter::visitStrikethrough(cmark_node* node)
{
    if (hasDoubleTildeSource(node)) {
        result += "<del>";
        visitChildren(node);
        result += "</del>";
    } else {
        // A node opened by a single tilde in the source is not shown as deleted; the tildes go
        // back as plain characters around its children.
        result += '~';
        visitChildren(node);
        result += '~';
    }
}

void EscapingHTMLFormatter::visitLink(cmark_node* node)
{
    result += "<a";
    if (const char* destination = cmark_node_get_url(node)) {
        result += " href=\"";
        appendEscapedHTMLAttribute(result, destination);
        result += '"';
    }
    result += '>';
    // While this is above 0, text below the link gets no anchors of its own, as HTML does not
    // allow one inside another.
    ++markdownLinkDepth;
    visitChildren(node);
    --markdownLinkDepth;
    result += "</a>";
}

void EscapingHTMLFormatter::visitImage(cmark_node* node)
{
    tableCellPreviousScalar.reset();
    result += "<img";
    const std::string_view source = url(node);
    if (!source.empty()) {
        result += " src=\"";
        appendEscapedHTMLAttribute(result, source);
        result += '"';
    }
    result += " alt=\"";
    std::string alt;
    appendPlainText(alt, node);
    appendEscapedHTMLAttribute(result, alt);
    result += '"';
    const std::string_view imageTitle = title(node);
    if (!imageTitle.empty()) {
        result += " title=\"";
        appendEscapedHTMLAttribute(result, imageTitle);
        result += '"';
    }
    result += " />";
}

void EscapingHTMLFormatter::visitInlineAttributes(cmark_node* node)
{
    result += "<span data-attributes=\"";
    appendEscapedHTMLAttribute(result, inlineAttributes(node));
    result += "\">";
    visitChildren(node);
    result += "</span>";
}

}  // namespace sorvane::render
