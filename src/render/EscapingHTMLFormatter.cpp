/*
 * Walks a parsed Markdown tree and appends its article HTML to one output string. The document
 * method puts blank-line markers before top-level blocks and hands each block to a dispatcher,
 * which picks a method by node kind; those methods return to the dispatcher for their children, so
 * nesting depth is counted in that one place. Block quotes that open with an alert marker are
 * written as alerts instead of quotes. Line attributes use the parser's numbers plus the caller's
 * offset, while blank lines are looked up by the number without the offset.
 */
#include "render/EscapingHTMLFormatter.h"

#include "render/HTMLEscaping.h"
#include "render/HighlightMarkRendering.h"
#include "platform/l10n/Localization.h"
#include "platform/text/NumberFormatting.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace sorvane::render {
namespace {

// Deeper trees (hundreds of nested quotes or lists) are written as their
// plain text, so a hostile document cannot exhaust the stack.
constexpr int maximumDepth = 400;

// An empty line counts as blank. The carriage return has to be accepted too, because
// splitSourceLines leaves it at the end of a line that came from CR LF.
bool isBlankLine(std::string_view line)
{
    for (const char c : line) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') return false;
    }
    return true;
}

void appendNumber(std::string& out, long long value) { out += platform::formatInteger(value); }

struct AlertInfo {
    AlertKind kind;
    std::string_view marker;
    std::string_view classWord;
    std::string_view iconPath;
};

// The rows must stay in the order of AlertKind, since alertInfo uses the enum value as the index.
// Markers must be in lower case, because they are compared with lowered text.
constexpr std::array<AlertInfo, 5> alertTable = {{
    {AlertKind::Note, "[!note]", "note",
     "M0 8a8 8 0 1 1 16 0A8 8 0 0 1 0 8Zm8-6.5a6.5 6.5 0 1 0 0 13 6.5 6.5 0 0 0 0-13ZM6.5 7.75A.75.75 0 0 1 7.25 "
     "7h1a.75.75 0 0 1 .75.75v2.75h.25a.75.75 0 0 1 0 1.5h-2a.75.75 0 0 1 0-1.5h.25v-2h-.25a.75.75 0 0 1-.75-.75ZM8 "
     "6a1 1 0 1 1 0-2 1 1 0 0 1 0 2Z"},
    {AlertKind::Tip, "[!tip]", "tip",
     "M8 1.5c-2.363 0-4 1.69-4 3.75 0 .984.424 1.625.984 2.304l.214.253c.223.264.47.556.673.848.284.411.537.896.621 "
     "1.49a.75.75 0 0 1-1.484.211c-.04-.282-.163-.547-.37-.847a8.456 8.456 0 0 0-.542-.68c-.084-.1-.173-.205-.268-.32C3."
     "201 7.75 2.5 6.766 2.5 5.25 2.5 2.31 4.863 0 8 0s5.5 2.31 5.5 5.25c0 1.516-.701 2.5-1.328 3.259-.095.115-.184.22-"
     ".268.319-.207.245-.383.453-.541.681-.208.3-.33.565-.37.847a.751.751 0 0 1-1.485-.212c.084-.593.337-1.078.621-1.48"
     "9.203-.292.45-.584.673-.848.075-.088.147-.173.213-.253.561-.679.985-1.32.985-2.304 0-2.06-1.637-3.75-4-3.75ZM5.75 "
     "12h4.5a.75.75 0 0 1 0 1.5h-4.5a.75.75 0 0 1 0-1.5ZM6 15.25a.75.75 0 0 1 .75-.75h2.5a.75.75 0 0 1 0 1.5h-2.5a.75.7"
     "5 0 0 1-.75-.75Z"},
    {AlertKind::Important, "[!important]", "important",
     "M0 1.75C0 .784.784 0 1.75 0h12.5C15.216 0 16 .784 16 1.75v9.5A1.75 1.75 0 0 1 14.25 13H8.06l-2.573 2.573A1.458 "
     "1.458 0 0 1 3 14.543V13H1.75A1.75 1.75 0 0 1 0 11.25Zm1.75-.25a.25.25 0 0 0-.25.25v9.5c0 .138.112.25.25.25h2a.75."
     "75 0 0 1 .75.75v2.19l2.72-2.72a.749.749 0 0 1 .53-.22h6.5a.25.25 0 0 0 .25-.25v-9.5a.25.25 0 0 0-.25-.25Zm7 2.25v2"
     ".5a.75.75 0 0 1-1.5 0v-2.5a.75.75 0 0 1 1.5 0ZM9 9a1 1 0 1 1-2 0 1 1 0 0 1 2 0Z"},
    {AlertKind::Warning, "[!warning]", "warning",
     "M6.457 1.047c.659-1.234 2.427-1.234 3.086 0l6.082 11.378A1.75 1.75 0 0 1 14.082 15H1.918a1.75 1.75 0 0 1-1.543-2."
     "575Zm1.763.707a.25.25 0 0 0-.44 0L1.698 13.132a.25.25 0 0 0 .22.368h12.164a.25.25 0 0 0 .22-.368Zm.53 3.996v2.5a."
     "75.75 0 0 1-1.5 0v-2.5a.75.75 0 0 1 1.5 0ZM9 11a1 1 0 1 1-2 0 1 1 0 0 1 2 0Z"},
    {AlertKind::Caution, "[!caution]", "caution",
     "M4.47.22A.749.749 0 0 1 5 0h6c.199 0 .389.079.53.22l4.25 4.25c.141.14.22.331.22.53v6a.749.749 0 0 1-.22.53l-4.25 "
     "4.25A.749.749 0 0 1 11 16H5a.749.749 0 0 1-.53-.22L.22 11.53A.749.749 0 0 1 0 11V5c0-.199.079-.389.22-.53Zm.84 "
     "1.28L1.5 5.31v5.38l3.81 3.81h5.38l3.81-3.81V5.31L10.69 1.5ZM8 4a.75.75 0 0 1 .75.75v3.5a.75.75 0 0 1-1.5 0v-3.5A."
     "75.75 0 0 1 8 4Zm0 8a1 1 0 1 1 0-2 1 1 0 0 1 0 2Z"},
}};

const AlertInfo& alertInfo(AlertKind kind) { return alertTable[static_cast<std::size_t>(kind)]; }

// The title of an alert that has none of its own; localised, so each key is a
// literal of its own.
std::string defaultAlertTitle(AlertKind kind)
{
    switch (kind) {
    case AlertKind::Note: return SV_L10N("Note", "Alert title");
    case AlertKind::Tip: return SV_L10N("Tip", "Alert title");
    case AlertKind::Important: return SV_L10N("Important", "Alert title");
    case AlertKind::Warning: return SV_L10N("Warning", "Alert title");
    case AlertKind::Caution: return SV_L10N("Caution", "Alert title");
    }
    return {};
}

std::string lowercasedASCII(std::string_view s)
{
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return out;
}

}  // namespace

std::vector<std::string_view> splitSourceLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The parser's line breaks: LF, CR LF and a lone CR. A CR stays at the
        // end of its line.
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
            // A line feed is left out of its line but a lone carriage return is kept: "a\r\nb\rc"
            // gives "a\r", "b\r" and "c".
            const std::size_t end = text[i] == '\n' ? i : i + 1;
            lines.push_back(text.substr(start, end - start));
            start = i + 1;
        }
    }
    // The piece after the last break is added even when it is empty, so "a\n" gives "a" and "",
    // and empty text gives one empty line. The result therefore has at least one element.
    lines.push_back(text.substr(start));
    return lines;
}

std::optional<std::pair<AlertKind, std::size_t>> alertKind(std::string_view lowercasedText)
{
    // Each marker ends in its closing bracket and none begins another, so at most one row can
    // match and the order of the search does not matter.
    for (const AlertInfo& info : alertTable) {
        if (lowercasedText.starts_with(info.marker)) return std::pair{info.kind, info.marker.size()};
    }
    return std::nullopt;
}

std::string alertIconSVG(AlertKind kind)
{
    std::string out = "<svg class=\"markdown-alert-icon\" viewBox=\"0 0 16 16\" width=\"16\" height=\"16\" "
                      "aria-hidden=\"true\"><path d=\"";
    out += alertInfo(kind).iconPath;
    out += "\"></path></svg>";
    return out;
}

// Searches depth first: a node's own line wins, then the first child whose subtree has one. The
// parser's 0 means that no line was recorded, and nothing is returned if the whole subtree has
// none.
std::optional<int> startLine(cmark_node* node)
{
    if (cmark_node_get_start_line(node) > 0) return cmark_node_get_start_line(node);
    for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child)) {
        if (auto line = startLine(child)) return line;
    }
    return std::nullopt;
}

namespace {

void appendSourceAttributeText(std::string& out, cmark_node* node, int sourceLineOffset)
{
    const int line = cmark_node_get_start_line(node);
    if (line <= 0) return;
    const int start = line + sourceLineOffset;
    int endLine = cmark_node_get_end_line(node);
    // The library ends a block that a blank line follows at column 0 of the
    // next line; it really ends on the line before.
    if (cmark_node_get_end_column(node) == 0 && endLine > line) --endLine;
    int end = endLine + sourceLineOffset;
    // Keeps the range from running backwards when the recorded end line lies before the start, for
    // instance when it is 0.
    if (end < start) end = start;
    // A 32-bit int needs at most 11 characters with its sign, so to_chars always has room and its
    // error code need not be looked at.
    char digits[16];
    const auto number = [&](int value) {
        const auto r = std::to_chars(digits, digits + sizeof digits, value);
        out.append(digits, r.ptr);
    };
    out += " data-source-line=\"";
    number(start);
    out += "\" data-source-start=\"";
    number(start);
    out += "\" data-source-end=\"";
    number(end);
    out += '"';
}

}  // namespace

std::string EscapingHTMLFormatter::sourceAttributes(cmark_node* node) const
{
    std::string out;
    appendSourceAttributeText(out, node, sourceLineOffset);
    return out;
}

void EscapingHTMLFormatter::appendSourceAttributes(cmark_node* node)
{
    appendSourceAttributeText(result, node, sourceLineOffset);
}

void EscapingHTMLFormatter::visitDocument(cmark_node* document)
{
    static constexpr std::string_view marker = "<div class=\"md-source-blank-line\" aria-hidden=\"true\"></div>\n";
    // Only a guess at the output size, to save reallocations: twice the parsed source, with one
    // byte added per line for its break. An empty line array merely reserves less.
    std::size_t sourceBytes = 0;
    for (const std::string_view line : parsedSourceLines) sourceBytes += line.size() + 1;
    result.reserve(result.size() + sourceBytes * 2);
    // Must come before the loop, so that the highlighter knows all the code blocks before the
    // first one is written.
    prepareCodeBlocks(document);
    for (cmark_node* child = cmark_node_first_child(document); child; child = cmark_node_next(child)) {
        const int line = cmark_node_get_start_line(child);
        if (line >= 2) {
            int blanks = 0;
            for (int index = line - 2; index >= 0; --index) {
                // With no source lines, or fewer than the parser counted, the count simply stops
                // and fewer markers are written.
                if (static_cast<std::size_t>(index) >= sourceLines.size()) break;
                if (!isBlankLine(sourceLines[static_cast<std::size_t>(index)])) break;
                ++blanks;
            }
            for (int i = 0; i < blanks; ++i) result += marker;
        }
        visit(child);
    }
}

void EscapingHTMLFormatter::visitChildren(cmark_node* node)
{
    for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child)) visit(child);
}

// Writes the text of a whole subtree without recursion: the library's iterator follows the tree's
// own links, so the stack does not grow with depth. Tags, attributes and raw HTML are dropped,
// while text, code and line breaks remain.
void EscapingHTMLFormatter::visitFlattened(cmark_node* node)
{
    cmark_iter* iter = cmark_iter_new(node);
    cmark_event_type event;
    while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
        cmark_node* n = cmark_iter_get_node(iter);
        // Container nodes report both an enter and an exit; handling only the enter event deals
        // with each node once.
        if (event != CMARK_EVENT_ENTER) continue;
        const NodeKind kind = nodeKind(n);
        if (kind == NodeKind::Text || kind == NodeKind::Code || kind == NodeKind::CodeBlock) {
            appendEscapedHTMLText(result, literal(n));
        } else if (kind == NodeKind::SoftBreak || kind == NodeKind::LineBreak) {
            result += '\n';
        }
    }
    cmark_iter_free(iter);
}

void EscapingHTMLFormatter::visit(cmark_node* node)
{
    // depth_ counts the visit calls now open. Top-level blocks arrive at depth 0, so a node with
    // 400 open calls above it is flattened. Returning here is right without a decrement, because
    // the counter has not yet been raised; a new early return further down would have to lower it.
    if (depth_ >= maximumDepth) {
        visitFlattened(node);
        return;
    }
    ++depth_;
    switch (nodeKind(node)) {
    case NodeKind::Paragraph:
        if (listDepth >= 1) visitListParagraph(node);
        else visitParagraph(node);
        break;
    case NodeKind::Heading: visitHeading(node); break;
    case NodeKind::ThematicBreak:
        result += "<hr";
        appendSourceAttributes(node);
        result += " />\n";
        break;
    case NodeKind::HTMLBlock: result += literal(node); break;
    case NodeKind::BlockQuote: visitBlockQuote(node); break;
    case NodeKind::List: visitList(node); break;
    case NodeKind::Item: visitItem(node); break;
    case NodeKind::CodeBlock: visitCodeBlock(node); break;
    case NodeKind::Table: visitTable(node); break;
    case NodeKind::TableRow: visitTableRow(node); break;
    case NodeKind::TableCell: visitTableCell(node); break;
    case NodeKind::Text: visitText(node); break;
    case NodeKind::SoftBreak: result += strictLineBreaks ? "\n" : "<br />\n"; break;
    case NodeKind::LineBreak: result += "<br />\n"; break;
    case NodeKind::Code: visitCode(node); break;
    case NodeKind::HTMLInline: visitHTMLInline(node); break;
    case NodeKind::Emphasis:
        result += "<em>";
        visitChildren(node);
        result += "</em>";
        break;
    case NodeKind::Strong:
        result += "<strong>";
        visitChildren(node);
        result += "</strong>";
        break;
    case NodeKind::Strikethrough: visitStrikethrough(node); break;
    case NodeKind::Link: visitLink(node); break;
    case NodeKind::Image: visitImage(node); break;
    case NodeKind::InlineAttributes: visitInlineAttributes(node); break;
    // Kinds without a case, such as custom blocks and footnote definitions, add no markup of their
    // own; only their children are written.
    default: visitChildren(node); break;
    }
    --depth_;
}

void EscapingHTMLFormatter::visitParagraph(cmark_node* node)
{
    result += "<p";
    appendSourceAttributes(node);
    result += '>';
    visitChildren(node);
    result += "</p>\n";
}

void EscapingHTMLFormatter::visitHeading(cmark_node* node)
{
    const int level = cmark_node_get_heading_level(node);
    result += "<h";
    appendNumber(result, level);
    appendSourceAttributes(node);
    if (numbersHeadings) {
        result += " id=\"md-heading-";
        // The number is taken before the children are visited, so it follows document order. It
        // advances only when numbering is on, and visitDocument does not reset it.
        appendNumber(result, nextHeadingID++);
        result += '"';
    }
    result += '>';
    visitChildren(node);
    result += "</h";
    appendNumber(result, level);
    result += ">\n";
}

void EscapingHTMLFormatter::visitBlockQuote(cmark_node* node)
{
    // visitAlert appends nothing before it has decided, so when it returns false the quote can be
    // written from the start.
    if (visitAlert(node)) return;
    result += "<blockquote";
    appendSourceAttributes(node);
    result += ">\n";
    visitChildren(node);
    result += "</blockquote>\n";
}

// Recognises an alert by the first text node of the first paragraph, which must hold the whole
// marker. All the checks that can return false come before the first write to result, and that
// order must be kept, or an ordinary quote would be preceded by stray output. The first paragraph
// is then divided into a title line and a body, and the quote's other blocks follow unchanged.
bool EscapingHTMLFormatter::visitAlert(cmark_node* node)
{
    cmark_node* paragraph = cmark_node_first_child(node);
    if (!paragraph || nodeKind(paragraph) != NodeKind::Paragraph) return false;
    cmark_node* first = cmark_node_first_child(paragraph);
    if (!first || nodeKind(first) != NodeKind::Text) return false;
    const std::string_view text = literal(first);
    // 12 is the length of the longest marker, "[!important]", so no more of the text needs
    // lowering. "[!NOTE] Hi" becomes "[!note] hi", which gives the kind Note and length 7.
    const auto kind = alertKind(lowercasedASCII(text.substr(0, 12)));
    if (!kind) return false;
    const AlertInfo& info = alertInfo(kind->first);

    // The length found in the lowered copy is valid in the original text, because lowering ASCII
    // letters does not change the byte count. For "[!NOTE] Hi" this leaves " Hi", and then "Hi"
    // once one space is removed.
    std::string_view rest = text.substr(kind->second);
    if (rest.starts_with(' ')) rest.remove_prefix(1);
    std::vector<cmark_node*> titleInlines, bodyInlines;
    bool afterBreak = false;
    // The first break ends the title and is itself dropped, since the title and the body become
    // separate paragraphs. Later breaks belong to the body and are written like its other inlines.
    for (cmark_node* n = cmark_node_next(first); n; n = cmark_node_next(n)) {
        const NodeKind k = nodeKind(n);
        if (!afterBreak && (k == NodeKind::SoftBreak || k == NodeKind::LineBreak)) {
            afterBreak = true;
            continue;
        }
        (afterBreak ? bodyInlines : titleInlines).push_back(n);
    }
    const std::string_view trimmed = [&] {
        std::string_view t = rest;
        while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
        while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
        return t;
    }();
    // Inlines count as well as text: in "[!TIP] **Read**" the first text node has nothing after
    // the marker, yet the bold word is the title. If both are missing, the localised default title
    // is used.
    const bool ownTitle = !trimmed.empty() || !titleInlines.empty();

    result += "<div class=\"markdown-alert markdown-alert-";
    result += info.classWord;
    result += "\">\n<p class=\"markdown-alert-title\">";
    result += alertIconSVG(kind->first);
    result += ' ';
    if (ownTitle) {
        // The text pass may have turned "==" pairs here into highlight
        // markers; they become the mark element, never raw control
        // characters. Tabs stay plain tabs.
        for (std::size_t start = 0; start < rest.size();) {
            // When no tab is left, find gives npos and the minimum turns that into the end of the
            // text, so the last piece is written and the loop ends. "A\tB" is written as "A", a
            // tab, then "B".
            const std::size_t tab = std::min(rest.find('\t', start), rest.size());
            appendHighlightMarks(result, rest.substr(start, tab - start));
            if (tab < rest.size()) result += '\t';
            start = tab + 1;
        }
        // The first text node is not in this list; the part of it after the marker has just been
        // written from rest.
        for (cmark_node* n : titleInlines) visit(n);
    } else {
        appendEscapedHTMLText(result, defaultAlertTitle(kind->first));
    }
    result += "</p>\n";
    // An alert whose first paragraph is only a title line gets no empty body paragraph.
    if (!bodyInlines.empty()) {
        result += "<p>";
        for (cmark_node* n : bodyInlines) visit(n);
        result += "</p>\n";
    }
    for (cmark_node* n = cmark_node_next(paragraph); n; n = cmark_node_next(n)) visit(n);
    result += "</div>\n";
    return true;
}

}  // namespace sorvane::render
