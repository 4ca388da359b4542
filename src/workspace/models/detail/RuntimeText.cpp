/*
 * Trims white space and shortens text by code points and user-perceived characters rather than
 * bytes, so a cut does not split a multi-byte character.
 */
#include "workspace/models/detail/RuntimeText.h"

#include "platform/text/Graphemes.h"
#include "platform/text/Utf8.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace sorvane::workspace::detail {

std::string trimmedWhiteSpace(std::string_view input) {
    const std::string text = platform::sanitizeUtf8(input);
    const auto length = std::int32_t(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::int32_t begin = 0;
    while (begin < length) {
        std::int32_t next = begin;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        // begin moves only past white space, so a text of nothing else ends with begin at length,
        // skips the backward scan and gives an empty string.
        if (!u_isUWhiteSpace(c)) break;
        begin = next;
    }
    std::int32_t end = length;
    while (end > begin) {
        std::int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, 0, previous, c);
        if (!u_isUWhiteSpace(c)) break;
        end = previous;
    }
    return text.substr(std::size_t(begin), std::size_t(end - begin));
}

std::string firstCharacters(std::string_view text, std::size_t count) {
    const auto boundaries = platform::graphemeBoundaries(text);
    // n characters have n + 1 boundaries, the end included; boundaries[count] is where the first
    // dropped character starts.
    if (boundaries.size() <= count + 1) return std::string(text);
    return std::string(text.substr(0, boundaries[count]));
}

}  // namespace sorvane::workspace::detail
