/*
 * Cuts text into words in two steps: it lists the character boundaries, then walks neighbouring
 * pairs of them and closes a word at white space. Valid UTF-8 is bounded by grapheme clusters,
 * other input by the lengths its lead bytes announce. The words are views, so the caller must keep
 * the text's storage alive while using them.
 */
#include "panels/core/WordSplitting.h"

#include "platform/text/Graphemes.h"
#include "platform/text/Utf8.h"

#include <unicode/uchar.h>

namespace sorvane::panels {
namespace {

bool startsWithWhiteSpace(std::string_view character)
{
    // Needs a non-empty character, since the first byte is read without a check.
    const auto lead = static_cast<unsigned char>(character[0]);
    if (lead < 0x80) return lead == ' ' || (lead >= 0x09 && lead <= 0x0D);
    const std::size_t length = platform::utf8SequenceLength(lead);
    // A sequence cut short or malformed counts as a word character and does not reach the decoder.
    if (length > character.size() || !platform::isValidUtf8(character.substr(0, length))) return false;
    std::size_t offset = 0;
    const char32_t scalar = platform::decodeUtf8(character, offset);
    return u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_WHITE_SPACE);
}

}  // namespace

std::vector<std::string_view> splitOnWhitespace(std::string_view text)
{
    std::vector<std::string_view> words;
    if (text.empty()) return words;
    // Characters are grapheme clusters, so "a\u0301" stays one word
    // character; a cluster counts as white space by its first scalar, so a
    // space followed by a combining mark still separates words.
    const bool valid = platform::isValidUtf8(text);
    std::vector<std::size_t> bounds;
    if (valid) {
        bounds = platform::graphemeBoundaries(text);
    } else {
        for (std::size_t i = 0; i < text.size();) {
            bounds.push_back(i);
            i += platform::utf8SequenceLength(static_cast<unsigned char>(text[i]));
        }
        bounds.push_back(text.size());
    }
    std::size_t wordStart = std::string_view::npos;
    for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
        const std::size_t begin = bounds[k], end = std::min(bounds[k + 1], text.size());
        const bool space = startsWithWhiteSpace(text.substr(begin, end - begin));
        if (space) {
            // With "ab  c" the space at 2 closes "ab", the space at 3 finds no open word and adds
            // nothing, and c opens one at 4 that is closed after the loop.
            if (wordStart != std::string_view::npos) words.push_back(text.substr(wordStart, begin - wordStart));
            wordStart = std::string_view::npos;
        } else if (wordStart == std::string_view::npos) {
            wordStart = begin;
        }
    }
    if (wordStart != std::string_view::npos) words.push_back(text.substr(wordStart));
    return words;
}

}  // namespace sorvane::panels
