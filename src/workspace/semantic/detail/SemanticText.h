#pragma once

// Text helpers of the semantic index over UTF-8: white-space trimming with
// the UTF-16 length of what was cut, and prefixes by grapheme cluster.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sorvane::workspace::detail {

/// Unicode White_Space, line breaks included.
bool isWhitespaceScalar(char32_t c);
/// Unicode space separators (Zs) and the tab.
bool isSpaceOrTab(char32_t c);

/// The text without leading and trailing white space and line breaks.
std::string_view trimmedWhitespace(std::string_view text);
/// The same, with the UTF-16 length of the dropped leading part.
std::string_view trimmedWhitespace(std::string_view text, std::int64_t& leadingUTF16);
/// The text without leading and trailing spaces and tabs.
std::string_view trimmedSpacesAndTabs(std::string_view text);

/// The first `count` user-perceived characters of the text (all of it when
/// shorter).
std::string_view graphemePrefix(std::string_view text, std::int64_t count);

/// The same decimal form in any locale.
std::string decimalText(std::int64_t value);

}  // namespace sorvane::workspace::detail
