/*
 * Walks a node's parsed text and its Markdown source side by side to put back the quotes, dashes
 * and dots that were typed, keeping for the new text a map to offsets in the node. Each step says
 * how many bytes to pass on both sides, and a lone mismatch ends the walk, leaving the rest of the
 * node text as it was. Escapes and character references only keep the two sides aligned: the
 * output holds their decoded form.
 */
#include "render/TypedText.h"

#include <array>
#include <optional>
#include <utility>

namespace sorvane::render {
namespace {

struct SmartForm {
    std::string_view parsed;
    std::string_view typed;
};

// Parsed forms are all different, so the order of entries does not matter, though several share
// one typed form.
constexpr std::array<SmartForm, 7> smartForms = {{{"\xE2\x80\x9C", "\""},
                                                   {"\xE2\x80\x9D", "\""},
                                                   {"\xE2\x80\x98", "'"},
                                                   {"\xE2\x80\x99", "'"},
                                                   {"\xE2\x80\x94", "---"},
                                                   {"\xE2\x80\x93", "--"},
                                                   {"\xE2\x80\xA6", "..."}}};

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isAlphanumeric(char c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isASCIIPunctuation(char c) { return c >= '!' && c <= '~' && !isAlphanumeric(c); }

// The length of a character reference ("&name;", "&#N;", "&#xH;") at `at`, or 0.
std::size_t referenceLength(std::string_view s, std::size_t at)
{
    // Reads `s[at]` unchecked, so `at` must lie inside the text.
    if (s[at] != '&') return 0;
    std::size_t i = at + 1;
    const std::size_t first = i + (i < s.size() && s[i] == '#' ? 1 : 0);
    if (first > i) {
        const bool hex = first < s.size() && (s[first] == 'x' || s[first] == 'X');
        i = first + (hex ? 1 : 0);
        const std::size_t digits = i;
        while (i < s.size() && i - digits < (hex ? 6u : 7u) && (hex ? isHexDigit(s[i]) : isDigit(s[i]))) ++i;
        if (i == digits) return 0;
    } else {
        while (i < s.size() && i - first < 32 && isAlphanumeric(s[i])) ++i;
        // Names are not looked up: any run of 1 to 32 letters or digits counts, and "&amp;" gives
        // 5.
        if (i == first) return 0;
    }
    return i < s.size() && s[i] == ';' ? i + 1 - at : 0;
}

std::size_t nextCharacter(std::string_view s, std::size_t at)
{
    ++at;
    while (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) ++at;
    return at;
}

// A returned step passes at least one byte on both sides, which is what makes the walk end.
struct Step {
    std::size_t textLength = 0;
    std::size_t sourceLength = 0;
    std::string_view typed;  // set for a smart form
};

std::optional<Step> stepAt(std::string_view text, std::size_t i, std::string_view source, std::size_t j);

// A reference decodes to one character, or to two for a few names; the
// right count is the one after which the texts go on lining up (a reference
// right behind is taken on trust, so the look-ahead stays one step deep).
std::optional<Step> referenceStep(std::string_view text, std::size_t i, std::string_view source, std::size_t j,
                                  std::size_t length)
{
    std::size_t end = i;
    // For text "<b" and source "&lt;b", one character leads to "b" on both sides, so the step is 1
    // and 4. If the text ends, the source must end too.
    for (int characters = 0; characters < 2 && end < text.size(); ++characters) {
        end = nextCharacter(text, end);
        const std::size_t after = j + length;
        if (end == text.size() ? after == source.size()
                               : after < source.size() && (source[after] == '&' || stepAt(text, end, source, after))) {
            return Step{end - i, length, {}};
        }
    }
    return std::nullopt;
}

std::optional<Step> stepAt(std::string_view text, std::size_t i, std::string_view source, std::size_t j)
{
    if (i >= text.size() || j >= source.size()) return std::nullopt;
    // An escape is tested first, so an escaped quote pairs only with the plain quote and never
    // with a curly one.
    if (source[j] == '\\' && j + 1 < source.size() && isASCIIPunctuation(source[j + 1])) {
        if (text[i] == source[j + 1]) return Step{1, 2, {}};
        return std::nullopt;
    }
    // When the text still shows the reference's own spelling, it is matched byte by byte below
    // instead.
    if (const std::size_t length = referenceLength(source, j);
        length > 0 && text.substr(i, length) != source.substr(j, length)) {
        return referenceStep(text, i, source, j, length);
    }
    if (text[i] == source[j]) return Step{1, 1, {}};
    for (const SmartForm& form : smartForms) {
        if (text.substr(i).starts_with(form.parsed) && source.substr(j).starts_with(form.typed)) {
            return Step{form.parsed.size(), form.typed.size(), form.typed};
        }
    }
    return std::nullopt;
}

}  // namespace

TypedText typedText(std::string_view nodeText, std::string_view source)
{
    TypedText out;
    out.text.reserve(nodeText.size());
    out.nodeOffsets.reserve(nodeText.size() + 1);
    const auto copy = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) {
            out.text += nodeText[k];
            out.nodeOffsets.push_back(k);
        }
    };
    std::size_t i = 0, j = 0;
    while (i < nodeText.size()) {
        const std::optional<Step> step = stepAt(nodeText, i, source, j);
        if (!step) break;
        if (step->typed.empty()) {
            copy(i, i + step->textLength);
        } else {
            out.text += step->typed;
            out.nodeOffsets.push_back(i);
            // Only the first typed byte maps to the node; the others get npos. An em dash typed as
            // "a---b" gives offsets 0, 1, npos, npos, 4, 5.
            out.nodeOffsets.insert(out.nodeOffsets.end(), step->typed.size() - 1, std::string::npos);
        }
        i += step->textLength;
        j += step->sourceLength;
    }
    copy(i, nodeText.size());
    // The closing entry maps the end of the text, so there is one more offset than bytes.
    out.nodeOffsets.push_back(nodeText.size());
    return out;
}

}  // namespace sorvane::render
