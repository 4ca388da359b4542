/*
 * Trims text at both ends without copying it, and lower-cases it through ICU. The trimmed views
 * point into the caller's bytes, so those must outlive them.
 */
#include "workspace/state/detail/WorkspaceText.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace sorvane::workspace::detail {

namespace {

bool isWhitespaceOrNewline(UChar32 c)
{
    // Tab, line breaks and U+0085 are control characters in Unicode's general categories, not
    // separators, so they are listed by hand.
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85) return true;
    const auto type = u_charType(c);
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

}  // namespace

std::string_view trimmedCodePoints(std::string_view text, bool (*trimmed)(std::int32_t codePoint))
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t begin = 0;
    while (begin < length) {
        std::int32_t next = begin;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !trimmed(c)) break;
        begin = next;
    }
    std::int32_t end = length;
    while (end > begin) {
        std::int32_t previous = end;
        UChar32 c;
        // `begin` is the lower bound, so the backward pass can't enter what the forward pass
        // removed; text trimmed away entirely leaves an empty view.
        U8_PREV(bytes, begin, previous, c);
        if (c < 0 || !trimmed(c)) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

std::string_view trimmedWhitespaceAndNewlines(std::string_view text)
{
    return trimmedCodePoints(text, isWhitespaceOrNewline);
}

std::string lowercasedRoot(std::string_view text)
{
    // Ill-formed UTF-8 becomes U+FFFD here, so the result may differ from the input in more than
    // case.
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.toLower(icu::Locale::getRoot());
    std::string lowered;
    unicode.toUTF8String(lowered);
    return lowered;
}

}  // namespace sorvane::workspace::detail
