/*
 * Checks, repairs, decodes and encodes UTF-8, and converts between byte and UTF-16 offsets.
 * Validation and repair share one strict classifier of sequences; the offset and decoding
 * functions go by the lead byte instead, so they expect text that is already valid, such as the
 * output of sanitizeUtf8. No state is kept between calls: an offset conversion walks the text from
 * its start, so its cost grows with the offset.
 */
#include "platform/text/Utf8.h"

#include <cstdint>
#include <cstring>

namespace sorvane::platform {
namespace {

// Length of the well-formed sequence at `i`, or 0 with `maximalSubpart` set to
// the number of bytes that form the longest ill-formed prefix (at least 1).
std::size_t wellFormedLength(std::string_view s, std::size_t i, std::size_t& maximalSubpart)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    maximalSubpart = 1;
    if (b0 < 0x80) return 1;
    std::size_t need = 0;
    // Bounds for the second byte alone; later bytes take 80 to BF. The narrowed ranges refuse
    // overlong forms (E0 80 80) and values above U+10FFFF (F4 90 80 80).
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        if (i + k >= s.size()) return 0;
        const unsigned char b = byte(i + k);
        const unsigned char l = (k == 1) ? lo : 0x80;
        const unsigned char h = (k == 1) ? hi : 0xBF;
        if (b < l || b > h) return 0;
        // For E2 82 41 this reaches 2 before 41 fails, so a repair replaces two bytes with one
        // U+FFFD and keeps the "A".
        maximalSubpart = k + 1;
    }
    return need + 1;
}

}  // namespace

bool isValidUtf8(std::string_view bytes)
{
    std::size_t i = 0, bad = 0;
    while (i < bytes.size()) {
        // Eight ASCII bytes at a time: most text is ASCII.
        std::uint64_t word = 0;
        if (i + sizeof word <= bytes.size()) {
            std::memcpy(&word, bytes.data() + i, sizeof word);
            // Tests the top bit of all eight bytes at once, so the machine's byte order does not
            // matter.
            if ((word & 0x8080808080808080ull) == 0) {
                i += sizeof word;
                continue;
            }
        }
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t n = wellFormedLength(bytes, i, bad);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string sanitizeUtf8(std::string_view bytes)
{
    if (isValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 16);
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t subpart = 1;
        const std::size_t n = wellFormedLength(bytes, i, subpart);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            i += subpart;
        } else {
            out.append(bytes.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::size_t utf16Length(std::string_view text)
{
    std::size_t units = 0;
    for (unsigned char c : text) {
        // Continuation bytes add nothing. A lead of F0 or more starts a character above U+FFFF,
        // which takes a surrogate pair: "é😀" is 1 + 2 = 3.
        if ((c & 0xC0) != 0x80) units += (c >= 0xF0) ? 2 : 1;
    }
    return units;
}

std::size_t utf8OffsetFromUtf16(std::string_view text, std::size_t utf16Offset)
{
    std::size_t units = 0, i = 0;
    while (i < text.size()) {
        const std::size_t len = utf8SequenceLength(static_cast<unsigned char>(text[i]));
        const std::size_t w = len == 4 ? 2 : 1;
        // In "a😀b", offset 2 falls inside the pair: 1 + 2 > 2, so the emoji's start, byte 1, is
        // returned. Offset 3 gives byte 5.
        if (units + w > utf16Offset) return i;
        units += w;
        i += len;
    }
    return text.size();
}

std::size_t utf16OffsetFromUtf8(std::string_view text, std::size_t byteOffset)
{
    if (byteOffset > text.size()) byteOffset = text.size();
    // Backs up to a lead byte. An offset equal to the size is already a boundary and must not be
    // read.
    while (byteOffset > 0 && byteOffset < text.size() &&
           (static_cast<unsigned char>(text[byteOffset]) & 0xC0) == 0x80) {
        --byteOffset;
    }
    return utf16Length(text.substr(0, byteOffset));
}

char32_t decodeUtf8(std::string_view text, std::size_t& offset)
{
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = b(offset);
    const std::size_t len = utf8SequenceLength(b0);
    // A stray byte or a sequence cut off by the end gives U+FFFD and advances one byte, so a
    // decoding loop still ends. `offset` must be below the size on entry.
    if (len == 1 || offset + len > text.size()) {
        ++offset;
        return b0 < 0x80 ? char32_t(b0) : char32_t(0xFFFD);
    }
    char32_t c = b0 & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    // Each byte adds six bits: E2 82 AC goes 2, 82, 20AC (hex).
    for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (b(offset + k) & 0x3F);
    offset += len;
    return c;
}

void appendUtf8(std::string& out, char32_t c)
{
    // The caller must pass a scalar value, as surrogates are not checked for. U+00E9 takes the
    // two-byte branch and gives C3 A9.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace sorvane::platform
