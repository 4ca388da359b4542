#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sorvane::workspace::detail {

/// `text` without white space and line breaks at either end: the Unicode
/// space, line and paragraph separators, U+0009 to U+000D and U+0085.
std::string_view trimmedWhitespaceAndNewlines(std::string_view text);

/// `text` without the code points for which `trimmed` holds at either end;
/// an ill-formed sequence stops the trim.
std::string_view trimmedCodePoints(std::string_view text, bool (*trimmed)(std::int32_t codePoint));

/// `text` in lower case by the root locale's rules (the same on every desktop).
std::string lowercasedRoot(std::string_view text);

}  // namespace sorvane::workspace::detail
