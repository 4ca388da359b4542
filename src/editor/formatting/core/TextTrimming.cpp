/*
 * Trims white space by measuring one character at an end of the text and cutting it off until none
 * is left.
 */
#include "editor/formatting/core/TextTrimming.h"

#include <cstring>

namespace sorvane::editor::formatting {
namespace {

/// The length of the white space at the start (or end) of `rest`, 0 for none.
std::size_t spaceAt(std::string_view rest, bool fromEnd) {
    static const char* const wide[] = {"\u00A0", "\u0085", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
                                       "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A",
                                       "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};
    // Ends both loops for all-blank text; front() and back() need a character.
    if (rest.empty()) return 0;
    const char c = fromEnd ? rest.back() : rest.front();
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    // These take two or three bytes in UTF-8, so the whole sequence is compared and its length
    // returned.
    for (const char* w : wide) {
        const std::size_t n = std::strlen(w);
        if (rest.size() >= n && (fromEnd ? rest.substr(rest.size() - n) : rest.substr(0, n)) == w) return n;
    }
    return 0;
}

}  // namespace

// The result views the caller's bytes and must not outlive them.
std::string_view trimmedWhitespace(std::string_view text) {
    while (std::size_t n = spaceAt(text, false)) text.remove_prefix(n);
    while (std::size_t n = spaceAt(text, true)) text.remove_suffix(n);
    return text;
}

}  // namespace sorvane::editor::formatting
