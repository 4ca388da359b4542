#pragma once

#include <string>
#include <string_view>

namespace sorvane::workspace::detail {

/// `text` without white space and line breaks at either end: the Unicode
/// space, line and paragraph separators, U+0009 to U+000D and U+0085.
std::string_view trimmedWhitespaceAndNewlines(std::string_view text);

/// `text` in lower case by the root locale's rules (the same on every desktop).
std::string lowercasedRoot(std::string_view text);

}  // namespace sorvane::workspace::detail
