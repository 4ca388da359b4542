/*
 * Tests whether a text is written as a URL with a scheme, and percent-encodes note targets for use
 * in an address. Both go byte by byte with ASCII comparisons that no locale affects. Bytes of
 * non-ASCII characters match none of these, so the test rejects them and the encoder escapes them.
 */
#include "workspace/library/discovery/detail/URLReference.h"


namespace sorvane::workspace::detail {
namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c)
{
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

bool isSubDelimiter(char c)
{
    switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')':
    case '*': case '+': case ',': case ';': case '=': return true;
    default: return false;
    }
}

bool isURIReferenceCharacter(char c)
{
    return isUnreserved(c) || isSubDelimiter(c) || c == ':' || c == '/' || c == '?' || c == '#' || c == '@' ||
           c == '[' || c == ']';
}

}  // namespace

bool isURLWithScheme(std::string_view text)
{
    const std::size_t colon = text.find(':');
    // The scheme ends at the first colon and must start with a letter; what follows may be empty,
    // so "a:" passes.
    if (colon == std::string_view::npos || colon == 0 || !isAlpha(text[0])) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const char c = text[i];
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
    }
    bool fragment = false;
    for (std::size_t i = colon + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Both hex digits must lie inside the text: in "a:%4" the index i + 2 equals the size,
            // 4, and the test fails.
            if (i + 2 >= text.size() || hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0) return false;
            i += 2;
            continue;
        }
        if (c == '#') {
            // The first "#" starts the fragment and a second is refused, as in "a:#b#".
            if (fragment) return false;
            fragment = true;
            continue;
        }
        if (!isURIReferenceCharacter(c)) return false;
    }
    return true;
}

std::string percentEncodedNoteTarget(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    // "(" and ")" are left out because rewritingWikiLinks puts the result between parentheses; "%"
    // is too, so "a%20" becomes "a%2520" and decodes to the same target.
    static constexpr std::string_view kLiteral = "-._~!$&'*+,;=:@/";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (isAlpha(c) || isDigit(c) || kLiteral.find(c) != std::string_view::npos) {
            out += c;
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        out += '%';
        out += kHex[byte >> 4];
        out += kHex[byte & 0x0F];
    }
    return out;
}

}  // namespace sorvane::workspace::detail
