/*
 * Finds the next wiki link shape by its brackets alone, leaving code and backslashes to the
 * caller.
 */
#include "workspace/library/discovery/detail/WikiMatch.h"

namespace sorvane::workspace::detail {

std::optional<WikiMatch> nextWikiMatch(std::string_view text, std::size_t from)
{
    while (from < text.size()) {
        const std::size_t open = text.find("[[", from);
        if (open == std::string_view::npos) return std::nullopt;
        // Moving on by one byte, not two, lets "[[[a]]" match from its second bracket.
        from = open + 1;
        // Bytes of multi-byte characters are never ASCII, so one byte back
        // is the character before.
        if (open > 0 && text[open - 1] == '!') continue;
        const std::size_t innerBegin = open + 2;
        std::size_t innerEnd = innerBegin;
        while (innerEnd < text.size() && text[innerEnd] != '[' && text[innerEnd] != ']' && text[innerEnd] != '\n') {
            ++innerEnd;
        }
        // Refuses empty brackets and text cut off by a line feed, "[" or single "]"; at the text's
        // end substr gives an empty view.
        if (innerEnd == innerBegin || text.substr(innerEnd, 2) != "]]") continue;
        return WikiMatch{open, innerEnd + 2, innerBegin, innerEnd};
    }
    return std::nullopt;
}

}  // namespace sorvane::workspace::detail
