/*
 * Decodes HTML character references in a text. `decodeHTMLEntities` walks from one "&" to the next
 * and lets `referenceAt` decide whether a complete reference starts there; names go through a
 * small table and numbers through `character`, which maps the value to a code point and encodes it
 * as UTF-8. Whatever is not recognised is copied through untouched.
 */
#include "glimpsa/InlineLocalAssets.h"

#include "platform/text/Utf8.h"

#include <array>

namespace sorvane::glimpsa::InlineLocalAssets {
namespace {

// Windows-1252 at 0x80-0x9F; 0 where the code page defines no character.
constexpr std::array<char32_t, 32> kWindows1252High{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool isASCIILetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> namedReference(std::string_view name)
{
    if (name == "amp" || name == "AMP") return "&";
    if (name == "lt" || name == "LT") return "<";
    if (name == "gt" || name == "GT") return ">";
    if (name == "quot" || name == "QUOT") return "\"";
    if (name == "apos") return "'";
    return std::nullopt;
}

// A numeric value that does not fit 32 bits reads as U+FFFD.
std::string numericReference(std::string_view digits, int base)
{
    std::uint64_t value = 0;
    for (char c : digits) {
        // Before this step `value` is at most 0xFFFFFFFF, so multiplying by 16 and adding 15
        // cannot overflow 64 bits. The caller has already checked the digits, so `hexValue` does
        // not give -1 here.
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(hexValue(c));
        if (value > 0xFFFFFFFFu) return character(0);
    }
    return character(value);
}

// The reference starting with "&" at `at`: its length and replacement, or
// nothing when the text there is not one.
std::optional<std::pair<std::size_t, std::string>> referenceAt(std::string_view text, std::size_t at)
{
    std::size_t i = at + 1;
    if (i < text.size() && text[i] == '#') {
        ++i;
        int base = 10;
        if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
            base = 16;
            ++i;
        }
        const std::size_t digitsBegin = i;
        while (i < text.size() && (base == 16 ? hexValue(text[i]) >= 0 : text[i] >= '0' && text[i] <= '9')) ++i;
        // At least one digit and the closing ";" are required: "&#;" and "&#65 " stay as text.
        if (i == digitsBegin || i >= text.size() || text[i] != ';') return std::nullopt;
        // The length runs from "&" through ";". For "&#x41;" at offset 0 the digits begin at 3 and
        // `i` stops at 5, giving length 6 and the value 0x41, "A".
        return std::pair{i + 1 - at, numericReference(text.substr(digitsBegin, i - digitsBegin), base)};
    }
    while (i < text.size() && isASCIILetter(text[i])) ++i;
    if (i == at + 1 || i >= text.size() || text[i] != ';') return std::nullopt;
    auto replacement = namedReference(text.substr(at + 1, i - at - 1));
    if (!replacement) return std::nullopt;
    return std::pair{i + 1 - at, std::move(*replacement)};
}

}  // namespace

std::string character(std::uint64_t codePoint)
{
    char32_t scalar = static_cast<char32_t>(codePoint);
    // 0x80 picks entry 0, U+20AC. 0x81 has a 0 entry and also misses the next test, so it stays
    // U+0081.
    if (codePoint >= 0x80 && codePoint <= 0x9F && kWindows1252High[codePoint - 0x80] != 0)
        scalar = kWindows1252High[codePoint - 0x80];
    else if (codePoint == 0 || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        scalar = 0xFFFD;
    std::string out;
    platform::appendUtf8(out, scalar);
    return out;
}

std::string decodeHTMLEntities(std::string_view text)
{
    std::size_t at = text.find('&');
    if (at == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (; at != std::string_view::npos; at = text.find('&', at)) {
        const auto reference = referenceAt(text, at);
        if (!reference) {
            // Steps over this "&" only, so that in "&&amp;" the second one is still tried.
            ++at;
            continue;
        }
        out.append(text.substr(copied, at - copied));
        out += reference->second;
        // The search goes on after the reference and never looks at its replacement, so "&amp;lt;"
        // becomes "&lt;" and not "<".
        at += reference->first;
        copied = at;
    }
    out.append(text.substr(copied));
    return out;
}

}  // namespace sorvane::glimpsa::InlineLocalAssets
