/*
 * Classifies, trims and shortens UTF-8 text with ICU's character data. The trimming functions
 * share trimmedBy and differ only in their predicate; they and graphemePrefix return views into
 * the caller's text, which must outlive them.
 */
#include "workspace/semantic/detail/SemanticText.h"

#include "platform/text/Utf8.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <charconv>
#include <memory>
#include <string>

namespace sorvane::workspace::detail {

bool isWhitespaceScalar(char32_t c)
{
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

// Line breaks are not in this category, so trimming with it stays within a line.
bool isSpaceOrTab(char32_t c)
{
    return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

namespace {

// Moves inward from both ends, one code point at a time. Text made up wholly of trimmed characters
// gives an empty view.
template <class Predicate>
std::string_view trimmedBy(std::string_view text, Predicate isTrimmed, std::int64_t* leadingUTF16)
{
    std::size_t begin = 0;
    std::int64_t leading = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        const char32_t c = platform::decodeUtf8(text, next);
        if (!isTrimmed(c)) break;
        // Code points above U+FFFF take two UTF-16 units. An ideographic space (U+3000) and a
        // plain space before a letter are 4 bytes but count as 2 here.
        leading += c > 0xFFFF ? 2 : 1;
        begin = next;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Steps back over continuation bytes to the start of the last character, since decoding
        // only runs forward.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        std::size_t probe = start;
        const char32_t c = platform::decodeUtf8(text, probe);
        if (!isTrimmed(c)) break;
        end = start;
    }
    if (leadingUTF16) *leadingUTF16 = leading;
    return text.substr(begin, end - begin);
}

}  // namespace

std::string_view trimmedWhitespace(std::string_view text)
{
    return trimmedBy(text, isWhitespaceScalar, nullptr);
}

std::string_view trimmedWhitespace(std::string_view text, std::int64_t& leadingUTF16)
{
    return trimmedBy(text, isWhitespaceScalar, &leadingUTF16);
}

std::string_view trimmedSpacesAndTabs(std::string_view text)
{
    return trimmedBy(text, isSpaceOrTab, nullptr);
}

// Counts clusters, not code points: for e, a combining acute accent and x, a count of 1 returns
// the first 3 bytes. If ICU can't set up its iterator, the whole text comes back.
std::string_view graphemePrefix(std::string_view text, std::int64_t count)
{
    if (count <= 0) return text.substr(0, 0);
    // A character takes at least one byte.
    if (static_cast<std::int64_t>(text.size()) <= count) return text;
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    std::unique_ptr<icu::BreakIterator> breaks(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !breaks) {
        if (utext) utext_close(utext);
        return text;
    }
    breaks->setText(utext, status);
    // For UTF-8 input ICU reports boundaries as byte offsets, so position can cut the view
    // directly.
    std::int32_t position = breaks->first();
    std::int64_t taken = 0;
    while (taken < count) {
        const std::int32_t next = breaks->next();
        if (next == icu::BreakIterator::DONE) break;
        position = next;
        ++taken;
    }
    // The iterator reads from utext, so it goes first.
    breaks.reset();
    utext_close(utext);
    return text.substr(0, static_cast<std::size_t>(position));
}

std::string decimalText(std::int64_t value)
{
    // The longest value, the lowest 64-bit integer, needs 20 characters, so to_chars can't run out
    // of room.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace sorvane::workspace::detail
