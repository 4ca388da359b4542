/*
 * Finds bare web addresses in plain text by one forward scan over its bytes. At each "h" the scan
 * checks the scheme and the character before it, then measures the host, runs on to white space or
 * "<", and trims the tail. A cheaper test for "http" lets a caller skip texts that cannot hold an
 * address. Offsets are byte positions, and UTF-8 is decoded only where a character's class
 * matters.
 */
#include "render/BareURLs.h"

#include "platform/text/Utf8.h"

#include <unicode/uchar.h>

#include <cctype>

namespace sorvane::render {

bool mayContainBareURL(std::string_view text, bool includingEscapes)
{
    // "http" in any letter case; setting bit 5 lower-cases exactly these letters.
    const auto is = [&](std::size_t at, char lower) { return (text[at] | 0x20) == lower; };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (includingEscapes && (c == '&' || c == '\\')) return true;
        // The length test comes before the reads at i + 1 to i + 3, which would otherwise run past
        // the end.
        if (is(i, 'h') && i + 3 < text.size() && is(i + 1, 't') && is(i + 2, 't') && is(i + 3, 'p')) return true;
    }
    return false;
}

namespace {

// The prefix must be in lower case, since only the text is folded. `at` must not exceed the text's
// size, or the unsigned subtraction wraps round.
bool startsWithIgnoringCase(std::string_view s, std::size_t at, std::string_view prefix)
{
    if (s.size() - at < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = s[at + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (c != prefix[i]) return false;
    }
    return true;
}

bool isWhite(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

bool isPunctuation(char32_t c)
{
    // For ASCII this also takes in symbols such as "$", "+" and "=", which Unicode does not class
    // as punctuation, so they end a host name too.
    if (c < 0x80) return std::ispunct(static_cast<int>(c)) != 0;
    return u_ispunct(static_cast<UChar32>(c));
}

// The end of the host name starting at `i`, or `i` when there is none. As for
// GitHub's autolinks: letters, digits, "-" and "_" between dots, and no "_"
// in the last two labels.
std::size_t hostEnd(std::string_view s, std::size_t i)
{
    const std::size_t start = i;
    int underscoresLast = 0, underscoresBefore = 0;
    while (i < s.size()) {
        std::size_t next = i;
        const char32_t c = platform::decodeUtf8(s, next);
        if (c == '_') {
            ++underscoresLast;
        } else if (c == '.') {
            // At a dot the current label becomes the one before. "a_b.example.com" passes, as its
            // underscore is two labels back by the end, while "a_b.com" is refused.
            underscoresBefore = underscoresLast;
            underscoresLast = 0;
        } else if (c != '-' && (isWhite(c) || isPunctuation(c))) {
            break;
        }
        // Moves on only past an accepted character, so the result points at the first byte of the
        // one that ended the host.
        i = next;
    }
    if (i == start || underscoresBefore > 0 || underscoresLast > 0) return start;
    return i;
}

// Cuts one piece at a time and looks again at the new last character, until that one may stay or
// nothing is left.
std::size_t trimmedEnd(std::string_view s, std::size_t begin, std::size_t end)
{
    bool counted = false;
    std::size_t open = 0, close = 0;
    for (;;) {
        if (end <= begin) return end;
        const char c = s[end - 1];
        if (std::string_view("?!.,:*_~'\"").find(c) != std::string_view::npos) {
            --end;
            continue;
        }
        if (c == ')') {
            // Counted once; only ")" is cut below, so only the closing count
            // changes.
            if (!counted) {
                for (std::size_t k = begin; k < end; ++k) {
                    if (s[k] == '(') ++open;
                    if (s[k] == ')') ++close;
                }
                counted = true;
            }
            if (close > open) {
                --end;
                --close;
                continue;
            }
            return end;
        }
        if (c == ';') {
            // An entity-like "&name;" goes as a whole, any other ";" alone.
            std::size_t k = end - 1;
            while (k > begin && std::isalnum(static_cast<unsigned char>(s[k - 1]))) --k;
            // "x&amp;" is cut to "x", but "x&;" has no name between and loses only the ";".
            end = k > begin && k < end - 1 && s[k - 1] == '&' ? k - 1 : end - 1;
            continue;
        }
        return end;
    }
}

}  // namespace

std::vector<BareURLMatch> findBareURLs(std::string_view text)
{
    std::vector<BareURLMatch> found;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c != 'h' && c != 'H') {
            ++i;
            continue;
        }
        std::size_t schemeLength = 0;
        if (startsWithIgnoringCase(text, i, "https://")) schemeLength = 8;
        else if (startsWithIgnoringCase(text, i, "http://")) schemeLength = 7;
        bool boundary = i == 0;
        if (!boundary) {
            // Steps back over UTF-8 continuation bytes to the start of the previous character, so
            // that a multi-byte space is recognised as a boundary.
            std::size_t p = i - 1;
            while (p > 0 && (static_cast<unsigned char>(text[p]) & 0xC0) == 0x80) --p;
            std::size_t q = p;
            const char32_t before = platform::decodeUtf8(text, q);
            boundary = isWhite(before) || before == '*' || before == '_' || before == '~' || before == '(';
        }
        if (schemeLength == 0 || !boundary) {
            ++i;
            continue;
        }
        const std::size_t host = i + schemeLength;
        const std::size_t afterHost = hostEnd(text, host);
        if (afterHost == host) {
            i = host;
            continue;
        }
        // The host ends at the first ":", "/" or "?", so port, path and query are taken in here.
        std::size_t end = afterHost;
        while (end < text.size()) {
            std::size_t next = end;
            const char32_t ch = platform::decodeUtf8(text, next);
            if (ch == '<' || isWhite(ch)) break;
            end = next;
        }
        end = trimmedEnd(text, i, end);
        if (end <= host) {
            i = host;
            continue;
        }
        found.push_back(BareURLMatch{i, end, std::string(text.substr(i, end - i))});
        // Going on from the end keeps matches from overlapping; trimmed characters are scanned
        // again.
        i = end;
    }
    return found;
}

}  // namespace sorvane::render
