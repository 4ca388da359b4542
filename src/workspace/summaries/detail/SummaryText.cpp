/*
 * Normalises, trims, collapses, splits and replaces UTF-8 text for the summary code. Trimming and
 * collapsing decode whole code points and share one white-space test, while splitting and
 * replacing work on bytes. Trimming and splitting return views into the caller's text, which must
 * outlive them; the other text functions return new strings.
 */
#include "workspace/summaries/detail/SummaryText.h"

#include "platform/text/Utf8.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace sorvane::workspace::detail {

std::string nfc(std::string_view text)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    // If ICU fails, the input comes back unchanged, so callers always get a usable key.
    if (U_FAILURE(status)) return std::string(text);
    icu::UnicodeString source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // Most keys are already composed (ASCII paths above all); skip the copy.
    if (normalizer->isNormalized(source, status) && U_SUCCESS(status)) return std::string(text);
    // ICU calls do nothing when handed a failed status, so an error from the check above must be
    // cleared first.
    status = U_ZERO_ERROR;
    icu::UnicodeString normalized = normalizer->normalize(source, status);
    if (U_FAILURE(status)) return std::string(text);
    std::string out;
    normalized.toUTF8String(out);
    return out;
}

bool isSummaryWhitespace(char32_t c)
{
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

std::string_view trimmedSummaryWhitespace(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!isSummaryWhitespace(platform::decodeUtf8(text, next))) break;
        begin = next;
    }
    // The scan runs forward and moves end past each character that is not white space. For " a b "
    // begin is 1 and end stops at 4, giving "a b"; text of white space alone gives an empty view.
    std::size_t end = begin;
    std::size_t offset = begin;
    while (offset < text.size()) {
        char32_t c = platform::decodeUtf8(text, offset);
        if (!isSummaryWhitespace(c)) end = offset;
    }
    return text.substr(begin, end - begin);
}

std::string collapsedSummaryWhitespace(std::string_view text)
{
    std::string out;
    std::size_t offset = 0;
    std::size_t wordStart = std::string_view::npos;
    // Closes the open word, if there is one. A run of spaces calls this repeatedly, but only the
    // first call appends, so " a  b " becomes "a b".
    auto flush = [&](std::size_t wordEnd) {
        if (wordStart == std::string_view::npos) return;
        if (!out.empty()) out += ' ';
        out.append(text.substr(wordStart, wordEnd - wordStart));
        wordStart = std::string_view::npos;
    };
    while (offset < text.size()) {
        std::size_t at = offset;
        char32_t c = platform::decodeUtf8(text, offset);
        if (isSummaryWhitespace(c)) {
            flush(at);
        } else if (wordStart == std::string_view::npos) {
            wordStart = at;
        }
    }
    flush(text.size());
    return out;
}

std::vector<std::string_view> splitSummaryLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            start = i + 1;
        } else if (text[i] == '\r') {
            lines.push_back(text.substr(start, i - start));
            // Skipping the LF makes CR LF one break: "a\r\n\nb\r" yields "a", "", "b" and "".
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    lines.push_back(text.substr(start));
    return lines;
}

// The search resumes behind each match in the source, so inserted text is not searched again:
// replacing "aa" by "b" in "aaa" gives "ba". The pattern must not be empty, since its length is
// what moves the search on.
std::string replacingAll(std::string_view text, std::string_view from, std::string_view to)
{
    std::string out;
    std::size_t offset = 0;
    while (true) {
        std::size_t found = text.find(from, offset);
        if (found == std::string_view::npos) break;
        out.append(text.substr(offset, found - offset));
        out.append(to);
        offset = found + from.size();
    }
    out.append(text.substr(offset));
    return out;
}

}  // namespace sorvane::workspace::detail
