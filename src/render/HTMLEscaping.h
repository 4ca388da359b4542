#pragma once

#include <string>
#include <string_view>

namespace sorvane::render {

// The escapes every writer of article HTML uses. Both replace characters
// wherever they stand, also before combining marks, and write a NUL as U+FFFD.

/// `&`, `<` and `>` as entities; the double quote passes (for element text).
std::string escapeHTMLText(std::string_view text);

/// As escapeHTMLText, and `"` as `&quot;` (for attribute values, which are
/// always written in double quotes; the apostrophe passes).
std::string escapeHTMLAttribute(std::string_view text);

/// Appending forms of the two escapes, for writers that build one big string.
void appendEscapedHTMLText(std::string& out, std::string_view text);
void appendEscapedHTMLAttribute(std::string& out, std::string_view text);

/// escapeHTMLText with every tab written as a visible tab span, so a tab in
/// prose keeps its width in the page.
std::string escapeHTMLTextKeepingTabs(std::string_view text);
void appendEscapedHTMLTextKeepingTabs(std::string& out, std::string_view text);

}  // namespace sorvane::render
