/*
 * Escapes text for HTML in one loop, appendEscaped, that the public functions share; a template
 * flag decides whether double quotes are replaced. Unchanged stretches are copied whole between
 * replacements. The forms that return a string do the same work on a fresh one, and the
 * tab-keeping form cuts the text at tabs and escapes the pieces between.
 */
#include "render/HTMLEscaping.h"

namespace sorvane::render {
namespace {

constexpr std::string_view tabSpan = "<span class=\"md-inline-tab\" aria-hidden=\"true\">&#9;</span>";

template <bool Attribute>
void appendEscaped(std::string& out, std::string_view text)
{
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char* entity = nullptr;
        switch (c) {
        case '&': entity = "&amp;"; break;
        case '<': entity = "&lt;"; break;
        case '>': entity = "&gt;"; break;
        case '"':
            if (Attribute) entity = "&quot;";
            break;
        // A NUL reads as U+FFFD, as the Markdown parser reads it; a raw one
        // would end the page wherever it is handed on as a C string.
        case '\0': entity = "\xEF\xBF\xBD"; break;
        default: break;
        }
        if (!entity) continue;
        // run marks the first character not yet copied. For "a<b", the "<" at 1 writes "a" and the
        // entity and sets run to 2; the append after the loop then adds "b".
        out.append(text.substr(run, i - run));
        out.append(entity);
        run = i + 1;
    }
    out.append(text.substr(run));
}

}  // namespace

void appendEscapedHTMLText(std::string& out, std::string_view text) { appendEscaped<false>(out, text); }

void appendEscapedHTMLAttribute(std::string& out, std::string_view text) { appendEscaped<true>(out, text); }

std::string escapeHTMLText(std::string_view text)
{
    std::string out;
    // A lower bound only, since entities make the text longer.
    out.reserve(text.size());
    appendEscaped<false>(out, text);
    return out;
}

std::string escapeHTMLAttribute(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    appendEscaped<true>(out, text);
    return out;
}

void appendEscapedHTMLTextKeepingTabs(std::string& out, std::string_view text)
{
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = text.find('\t', start);
        if (tab == std::string_view::npos) {
            appendEscaped<false>(out, text.substr(start));
            return;
        }
        appendEscaped<false>(out, text.substr(start, tab - start));
        out.append(tabSpan);
        // After a tab at the very end, start equals the size, which substr accepts as an empty
        // piece.
        start = tab + 1;
    }
}

std::string escapeHTMLTextKeepingTabs(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    appendEscapedHTMLTextKeepingTabs(out, text);
    return out;
}

}  // namespace sorvane::render
