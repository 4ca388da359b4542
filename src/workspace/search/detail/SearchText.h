#pragma once

// Text helpers of the search index: UTF-8 <-> ICU conversion, trimming and
// grapheme-cluster counting. Internal to the search module.

#include <unicode/unistr.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace sorvane::workspace::detail {

/// ICU's UTF-16 form of UTF-8 text; ill-formed bytes become U+FFFD.
icu::UnicodeString toUnicode(std::string_view utf8);
std::string toUtf8(const icu::UnicodeString& text);
std::string toUtf8(const icu::UnicodeString& text, std::int32_t begin, std::int32_t end);

/// Whether a code point is white space or a line break (Unicode White_Space).
bool isWhitespaceOrNewline(UChar32 c);
/// The UTF-16 bounds of `text` in [begin, end) without leading and trailing
/// white space and line breaks.
void trimRange(const icu::UnicodeString& text, std::int32_t& begin, std::int32_t& end);
/// The text without leading and trailing white space and line breaks.
std::string trimmed(std::string_view utf8);

/// User-perceived characters (extended grapheme clusters).
std::int64_t graphemeCount(std::string_view utf8);
std::int64_t graphemeCount(const icu::UnicodeString& text);

/// A Han character here is U+3400..U+4DBF, U+4E00..U+9FFF or U+F900..U+FAFF.
inline bool isHanScalar(UChar32 c)
{
    return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF);
}
bool containsHan(const icu::UnicodeString& text);

}  // namespace sorvane::workspace::detail
