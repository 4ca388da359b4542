/*
 * Writes lists and their items as HTML, and rebuilds nested list lines that the parser left as
 * continuation text of a paragraph. visitList keeps listDepth raised while its children are
 * visited; visitListParagraph relies on it, through sourceIndentedListLine, to look up the source
 * line after a break and decide whether that line reads as a deeper list entry. If so, the line is
 * wrapped in spans and its typed marker is left in sourceListPrefixToStrip, for visitText to
 * remove from the text that follows.
 */
#include "render/EscapingHTMLFormatter.h"

#include "render/HTMLEscaping.h"
#include "platform/text/NumberFormatting.h"
#include "platform/text/Utf8.h"

#include <unicode/uchar.h>

#include <algorithm>

namespace sorvane::render {
namespace {

constexpr std::string_view checkboxOpen = "<input type=\"checkbox\" class=\"task-list-item-checkbox\" disabled=\"\"";

void appendCheckbox(std::string& out, bool checked)
{
    out += checkboxOpen;
    if (checked) out += " checked=\"\"";
    out += " />";
}

int decimalDigits(long long value)
{
    if (value < 0) value = -value;
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

bool isBreak(cmark_node* node)
{
    const NodeKind kind = nodeKind(node);
    return kind == NodeKind::SoftBreak || kind == NodeKind::LineBreak;
}

}  // namespace

// Works out the width of the last number and reports it from three digits up. A list starting at
// 95 with 6 items ends at 95 + 6 - 1 = 100 and gets the value 3; with 5 items it ends at 99 and
// gets no attribute. The sum is made in long long, so a start near the int limit does not
// overflow.
std::string orderedListDigitsAttribute(cmark_node* list)
{
    int items = 0;
    for (cmark_node* c = cmark_node_first_child(list); c; c = cmark_node_next(c)) ++items;
    const long long last = static_cast<long long>(cmark_node_get_list_start(list)) + std::max(items, 1) - 1;
    const int digits = decimalDigits(last);
    if (digits < 3) return {};
    return " data-xqv-digits=\"" + platform::formatInteger(std::min(digits, 9)) + "\"";
}

void EscapingHTMLFormatter::visitList(cmark_node* node)
{
    const bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
    if (ordered) {
        result += "<ol";
        const int start = cmark_node_get_list_start(node);
        if (start != 1) {
            result += " start=\"";
            result += platform::formatInteger(start);
            result += '"';
        }
        result += orderedListDigitsAttribute(node);
    } else {
        result += "<ul";
    }
    appendSourceAttributes(node);
    result += ">\n";
    ++listDepth;
    visitChildren(node);
    --listDepth;
    result += ordered ? "</ol>\n" : "</ul>\n";
}

void EscapingHTMLFormatter::visitItem(cmark_node* node)
{
    if (isTaskItem(node)) {
        result += "<li class=\"task-list-item\"";
        appendSourceAttributes(node);
        result += '>';
        appendCheckbox(result, isTaskItemChecked(node));
        result += ' ';
    } else {
        result += "<li";
        appendSourceAttributes(node);
        result += '>';
    }
    visitChildren(node);
    result += "</li>\n";
}

void EscapingHTMLFormatter::visitListParagraph(cmark_node* node)
{
    result += "<p";
    appendSourceAttributes(node);
    result += '>';
    bool inLine = false;
    int open = 0;
    // Closes the line span and then the indent spans around it. Dropping the prefix as well keeps
    // one that no text used from being cut from a later line.
    const auto closeLine = [&] {
        result += "</span>";
        for (int i = 0; i < open; ++i) result += "</span>";
        open = 0;
        sourceListPrefixToStrip.reset();
    };
    for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child)) {
        if (!isBreak(child)) {
            visit(child);
            continue;
        }
        // The open line ends before the next one is judged. A break that leads to a list line is
        // not visited, as the spans take its place; other breaks are visited as usual.
        if (inLine) closeLine();
        cmark_node* next = cmark_node_next(child);
        const auto line = next ? sourceIndentedListLine(next) : std::nullopt;
        if (!line) {
            visit(child);
            inLine = false;
            continue;
        }
        // The offset belongs only in the number written out; the look-up in sourceLines works
        // without it.
        const std::string s = platform::formatInteger(line->sourceLine + sourceLineOffset);
        for (int i = 0; i < line->extraDepth; ++i) result += "<span class=\"md-source-list-indent-step\">";
        result += "<span class=\"md-source-list-line\" role=\"listitem\" data-source-line=\"";
        result += s;
        result += "\" data-source-start=\"";
        result += s;
        result += "\" data-source-end=\"";
        result += s;
        result += "\">";
        if (line->taskChecked) {
            result += "<span class=\"md-source-list-marker md-source-task-marker\">";
            appendCheckbox(result, *line->taskChecked);
            result += "</span>";
        } else {
            result += "<span class=\"md-source-list-marker\" aria-hidden=\"true\">";
            appendEscapedHTMLText(result, line->displayMarker);
            result += "</span>";
        }
        sourceListPrefixToStrip = line->prefixToStrip;
        open = line->extraDepth;
        inLine = true;
    }
    if (inLine) closeLine();
    result += "</p>\n";
}

std::optional<EscapingHTMLFormatter::SourceIndentedListLine>
EscapingHTMLFormatter::sourceIndentedListLine(cmark_node* after) const
{
    if (listDepth <= 0) return std::nullopt;
    const auto lineNumber = startLine(after);
    if (!lineNumber || *lineNumber < 1 || static_cast<std::size_t>(*lineNumber) > sourceLines.size()) {
        return std::nullopt;
    }
    const std::string_view line = sourceLines[static_cast<std::size_t>(*lineNumber - 1)];
    int cols = 0;
    std::size_t j = 0;
    while (j < line.size() && (line[j] == ' ' || line[j] == '\t')) {
        // A tab moves to the next multiple of 4: from column 2 to 2 - 2 + 4 = 4, and from column 4
        // to 8.
        cols = line[j] == ' ' ? cols + 1 : cols - cols % 4 + 4;
        ++j;
    }
    if (j >= line.size() || cols / 4 < listDepth) return std::nullopt;
    // A line holding only white space and a line end is blank.
    if (line.find_first_not_of(" \t\r", j) == std::string_view::npos) return std::nullopt;

    std::string marker;
    std::size_t m = j;
    const char c = line[j];
    if (c == '-' || c == '+' || c == '*') {
        marker = "\xE2\x80\xA2";
        m = j + 1;
    } else {
        std::size_t k = j;
        while (k < line.size()) {
            std::size_t next = k;
            const char32_t scalar = platform::decodeUtf8(line, next);
            if (u_charType(static_cast<UChar32>(scalar)) != U_DECIMAL_DIGIT_NUMBER &&
                u_charType(static_cast<UChar32>(scalar)) != U_LETTER_NUMBER &&
                u_charType(static_cast<UChar32>(scalar)) != U_OTHER_NUMBER) {
                break;
            }
            k = next;
        }
        // An ordered marker needs at least one number character and then "." or ")".
        if (k == j || k >= line.size() || (line[k] != '.' && line[k] != ')')) return std::nullopt;
        marker = std::string(line.substr(j, k + 1 - j));
        m = k + 1;
    }
    // The marker must end the line or be followed by a blank, so "-x" and "1.5" are not list
    // lines.
    if (m < line.size() && line[m] != ' ' && line[m] != '\t') return std::nullopt;
    while (m < line.size() && (line[m] == ' ' || line[m] == '\t')) ++m;
    std::optional<bool> task;
    if (c == '-' || c == '+' || c == '*') {
        if (m + 2 < line.size() && line[m] == '[' && (line[m + 1] == ' ' || line[m + 1] == 'x' || line[m + 1] == 'X') &&
            line[m + 2] == ']') {
            // An empty optional means no checkbox, while false means an unticked one.
            task = line[m + 1] != ' ';
            m += 3;
            while (m < line.size() && (line[m] == ' ' || line[m] == '\t')) ++m;
        }
    }
    // At listDepth 1, eight spaces and then "- [x] done" give 8 / 4 - 1 + 1 = 2 extra levels, a
    // ticked task and the prefix "- [x] ". The prefix leaves out the indent, and the depth is at
    // least 1 because shallower lines were turned away above.
    return SourceIndentedListLine{*lineNumber, cols / 4 - listDepth + 1, marker, std::string(line.substr(j, m - j)),
                                  task};
}

}  // namespace sorvane::render
