/*
 * Checks and trims a link address; both functions trim alike, so the text checked is the text
 * saved.
 */
#include "editor/formatting/core/LinkFormatInput.h"

#include "editor/formatting/core/TextTrimming.h"

namespace sorvane::editor::formatting {

bool canSaveLinkAddress(std::string_view address) {
    const std::string_view trimmed = trimmedWhitespace(address);
    if (trimmed.empty()) return false;
    for (char c : trimmed) {
        if (c >= '\n' && c <= '\r') return false;
    }
    // These breaks take several bytes in UTF-8, so the byte loop above cannot see them.
    for (std::string_view wide : {"\u0085", "\u2028", "\u2029"}) {
        if (trimmed.find(wide) != std::string_view::npos) return false;
    }
    return true;
}

std::string savedLinkAddress(std::string_view address) { return std::string(trimmedWhitespace(address)); }

}  // namespace sorvane::editor::formatting
