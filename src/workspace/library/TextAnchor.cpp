/*
 * Checks whether an anchor's texts and offsets agree with each other.
 */
#include "workspace/library/TextAnchor.h"

#include "platform/text/Utf8.h"

#include <unicode/uchar.h>

namespace sorvane::workspace {
namespace {

// White space and line breaks as Unicode's White_Space property has them.
bool isBlank(std::string_view text)
{
    // decodeUtf8() moves the offset past each character; empty text counts as blank.
    std::size_t offset = 0;
    while (offset < text.size()) {
        if (!u_isUWhiteSpace(static_cast<UChar32>(platform::decodeUtf8(text, offset)))) return false;
    }
    return true;
}

}  // namespace

bool TextAnchor::isValid() const
{
    if (isBlank(quote)) return false;
    const std::size_t quoteLength = platform::utf16Length(quote);
    if (quoteLength > kMaxQuoteLength) return false;
    if (platform::utf16Length(prefix) > kMaxContextLength || platform::utf16Length(suffix) > kMaxContextLength) {
        return false;
    }
    // With start not negative and below end, the subtraction can't overflow and is positive before
    // the unsigned cast.
    if (start < 0 || start >= end) return false;
    return static_cast<std::uint64_t>(end - start) == quoteLength;
}

}  // namespace sorvane::workspace
