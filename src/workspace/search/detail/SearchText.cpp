/*
 * Converts between UTF-8 and ICU's UTF-16 strings, trims white space, counts grapheme clusters and
 * looks for Han characters. Trimming and counting of UTF-8 take a short path over the bytes where
 * ASCII settles the answer, and go through ICU otherwise. Offsets into a UnicodeString are UTF-16
 * units, but the loops advance by whole code points, so a surrogate pair is not split.
 */
#include "workspace/search/detail/SearchText.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>

#include <memory>

namespace sorvane::workspace::detail {

icu::UnicodeString toUnicode(std::string_view utf8)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
}

std::string toUtf8(const icu::UnicodeString& text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string toUtf8(const icu::UnicodeString& text, std::int32_t begin, std::int32_t end)
{
    std::string out;
    if (end > begin) icu::UnicodeString(text, begin, end - begin).toUTF8String(out);
    return out;
}

bool isWhitespaceOrNewline(UChar32 c)
{
    // White_Space covers the line breaks as well (LF, CR, NEL, U+2028/9).
    return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}

// Moves both bounds inwards, in place; a range of white space alone ends with begin equal to end.
void trimRange(const icu::UnicodeString& text, std::int32_t& begin, std::int32_t& end)
{
    while (begin < end) {
        const UChar32 c = text.char32At(begin);
        if (!isWhitespaceOrNewline(c)) break;
        begin += U16_LENGTH(c);
    }
    while (end > begin) {
        const std::int32_t last = text.moveIndex32(end, -1);
        if (!isWhitespaceOrNewline(text.char32At(last))) break;
        end = last;
    }
}

std::string trimmed(std::string_view utf8)
{
    const auto isAsciiSpace = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::size_t begin = 0, end = utf8.size();
    while (begin < end && isAsciiSpace(utf8[begin])) ++begin;
    while (end > begin && isAsciiSpace(utf8[end - 1])) --end;
    const auto inner = utf8.substr(begin, end - begin);
    // ASCII white space is already gone, so an edge byte below 0x80 is a character to keep and
    // nothing is left to trim. An edge byte from 0x80 up may belong to a wider space such as
    // U+00A0, which needs ICU.
    const bool asciiEdges = inner.empty() || (static_cast<unsigned char>(inner.front()) < 0x80 &&
                                              static_cast<unsigned char>(inner.back()) < 0x80);
    if (asciiEdges) return std::string(inner);
    const auto text = toUnicode(inner);
    std::int32_t b = 0, e = text.length();
    trimRange(text, b, e);
    return toUtf8(text, b, e);
}

std::int64_t graphemeCount(const icu::UnicodeString& text)
{
    if (text.isEmpty()) return 0;
    // One iterator per thread: creating one costs far more than a count.
    thread_local std::unique_ptr<icu::BreakIterator> characters = [] {
        UErrorCode status = U_ZERO_ERROR;
        return std::unique_ptr<icu::BreakIterator>(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    }();
    if (!characters) return text.countChar32();
    characters->setText(text);
    std::int64_t count = 0;
    // Each boundary after the start closes one cluster, so the number of steps is the count.
    for (auto position = characters->next(); position != icu::BreakIterator::DONE; position = characters->next()) ++count;
    return count;
}

std::int64_t graphemeCount(std::string_view utf8)
{
    // The text a, CR, LF, b has four bytes and one CR LF pair, which gives 3. The first byte from
    // 0x80 up ends the scan, and the partial count is dropped.
    bool ascii = true;
    std::int64_t crlf = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x80) { ascii = false; break; }
        if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') ++crlf;
    }
    // In ASCII only CR LF forms a cluster of two.
    if (ascii) return static_cast<std::int64_t>(utf8.size()) - crlf;
    return graphemeCount(toUnicode(utf8));
}

bool containsHan(const icu::UnicodeString& text)
{
    for (std::int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        if (isHanScalar(c)) return true;
        i += U16_LENGTH(c);
    }
    return false;
}

}  // namespace sorvane::workspace::detail
