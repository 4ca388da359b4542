/*
 * Turns the text of a node into HTML in a single pass that copies plain stretches whole and puts
 * entities, tab spans and mark tags between them.
 */
#include "render/HighlightMarkRendering.h"

namespace sorvane::render {

void appendHighlightMarks(std::string& out, std::string_view text)
{
    // One pass: the escapes, the tab spans and the two markers together.
    static constexpr std::string_view tabSpan = "<span class=\"md-inline-tab\" aria-hidden=\"true\">&#9;</span>";
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::string_view replacement;
        std::size_t length = 1;
        switch (text[i]) {
        case '&': replacement = "&amp;"; break;
        case '<': replacement = "&lt;"; break;
        case '>': replacement = "&gt;"; break;
        case '\t': replacement = tabSpan; break;
        case '\x1C':
            // Only a full pair becomes a tag; a lone half leaves replacement empty and stays in
            // the text as it is.
            if (i + 1 < text.size() && text[i + 1] == '\x1D') {
                replacement = "<mark class=\"md-highlight\">";
                length = 2;
            }
            break;
        case '\x1E':
            if (i + 1 < text.size() && text[i + 1] == '\x1F') {
                replacement = "</mark>";
                length = 2;
            }
            break;
        default: break;
        }
        if (replacement.empty()) continue;
        out.append(text.substr(run, i - run));
        out.append(replacement);
        // For a pair at 4, i becomes 5 and run 6, and the loop's own step then moves i to 6, past
        // both characters.
        i += length - 1;
        run = i + 1;
    }
    out.append(text.substr(run));
}

std::string renderHighlightMarks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    appendHighlightMarks(out, text);
    return out;
}

}  // namespace sorvane::render
