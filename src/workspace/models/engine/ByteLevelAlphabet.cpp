/*
 * Maps bytes to printable code points and back through two tables that the constructor fills in
 * one loop: an array from byte to UTF-8 symbol and a hash map from code point to byte. encode
 * reads the first and decode the second, so they are inverse only while both tables come from the
 * same assignment. The free functions work on plain bytes: one replaces ill-formed UTF-8, the
 * other measures an incomplete character at the end.
 */
#include "workspace/models/engine/ByteLevelAlphabet.h"

#include <unicode/ustring.h>
#include <unicode/utf8.h>

namespace sorvane::workspace::engine {

namespace {

void appendUtf8(std::string& out, char32_t c) {
    char buffer[4];
    std::int32_t length = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<std::uint8_t*>(buffer), length, 4, UChar32(c), error);
    (void)error;  // every symbol is a valid code point
    out.append(buffer, std::size_t(length));
}

}  // namespace

const ByteLevelAlphabet& ByteLevelAlphabet::instance() {
    static const ByteLevelAlphabet alphabet;
    return alphabet;
}

ByteLevelAlphabet::ByteLevelAlphabet() {
    // Bytes that are not printable take 256, 257 and so on in byte order: byte 0 becomes U+0100
    // and the space, 0x20, becomes U+0120. Changing the ranges or the order would shift every
    // later symbol.
    char32_t next = 256;
    for (int b = 0; b < 256; ++b) {
        const bool printable = (b >= '!' && b <= '~') || (b >= 0xa1 && b <= 0xac) || (b >= 0xae && b <= 0xff);
        const char32_t c = printable ? char32_t(b) : next++;
        appendUtf8(symbols_[std::size_t(b)], c);
        bytes_[c] = std::uint8_t(b);
    }
}

std::string ByteLevelAlphabet::encode(std::string_view bytes) const {
    std::string out;
    // Symbols stay below U+0800, so each takes one or two bytes and twice the input is an upper
    // bound.
    out.reserve(bytes.size() * 2);
    for (char b : bytes) {
        out += symbols_[std::uint8_t(b)];
    }
    return out;
}

std::string ByteLevelAlphabet::decode(std::string_view symbols) const {
    std::string out;
    std::int32_t i = 0;
    const auto* data = reinterpret_cast<const std::uint8_t*>(symbols.data());
    const auto length = std::int32_t(symbols.size());
    while (i < length) {
        const std::int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(data, i, length, c);
        // An ill-formed sequence gives a negative c and is treated like a character that is no
        // symbol: its bytes are copied unchanged.
        const auto where = c < 0 ? bytes_.end() : bytes_.find(char32_t(c));
        if (where == bytes_.end()) {
            out.append(symbols.substr(std::size_t(start), std::size_t(i - start)));
        } else {
            out.push_back(char(where->second));
        }
    }
    return out;
}

std::string toValidUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = std::int32_t(bytes.size());
    std::int32_t i = 0;
    while (i < length) {
        const std::int32_t start = i;
        UChar32 c = 0;
        // U8_NEXT stops after the maximal ill-formed subpart, which is what a
        // WHATWG decoder replaces with one U+FFFD.
        U8_NEXT(data, i, length, c);
        if (c < 0) {
            out += "\xEF\xBF\xBD";
        } else {
            out.append(bytes.substr(std::size_t(start), std::size_t(i - start)));
        }
    }
    return out;
}

std::size_t unfinishedCharacterLength(std::string_view bytes) {
    // A character is at most four bytes: its lead is among the last three.
    const std::string_view tail = bytes.substr(bytes.size() > 3 ? bytes.size() - 3 : 0);
    const auto* data = reinterpret_cast<const std::uint8_t*>(tail.data());
    const auto length = std::int32_t(tail.size());
    for (std::int32_t start = length - 1; start >= 0; --start) {
        if (U8_IS_TRAIL(data[start])) continue;
        if (!U8_IS_LEAD(data[start])) return 0;
        const std::int32_t trailBytes = data[start] >= 0xf0 ? 3 : data[start] >= 0xe0 ? 2 : 1;
        // A lead that already has all its trail bytes leaves nothing pending: C3 A9 has length 2
        // against 1 trail byte and returns 0, while E2 82 goes on and returns 2.
        if (length - start > trailBytes) return 0;
        // U8_NEXT reads a valid start of a character as one ill-formed
        // subpart to the end; a wrong continuation byte ends it earlier.
        std::int32_t next = start;
        UChar32 c = 0;
        U8_NEXT(data, next, length, c);
        return c < 0 && next == length ? std::size_t(length - start) : 0;
    }
    // Reached for empty input or a tail of trail bytes alone, whose lead, if any, is too far back
    // to be unfinished.
    return 0;
}

}  // namespace sorvane::workspace::engine
