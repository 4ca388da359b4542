#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sorvane::platform {

// ---- Validation -----------------------------------------------------------

/// The byte-order mark some editors write at the start of a UTF-8 file.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

/// True when the bytes are well-formed UTF-8 (no overlong forms, no
/// surrogates, nothing above U+10FFFF).
bool isValidUtf8(std::string_view bytes);

/// The bytes with every ill-formed sequence replaced by U+FFFD, one
/// replacement per maximal subpart (the Unicode recommended practice, the
/// same as WHATWG decoders). Valid input is returned unchanged.
std::string sanitizeUtf8(std::string_view bytes);

// ---- UTF-16 offsets -------------------------------------------------------
// Pattern engines and page scripts count UTF-16 code units; our strings are
// UTF-8. These convert between the two over valid UTF-8 text.

/// The number of UTF-16 code units the text takes.
std::size_t utf16Length(std::string_view text);

/// The byte offset of the given UTF-16 offset, clamped to the text's size.
/// An offset inside a surrogate pair maps to the start of that character.
std::size_t utf8OffsetFromUtf16(std::string_view text, std::size_t utf16Offset);

/// The UTF-16 offset of a byte offset (clamped); a byte inside a multi-byte
/// character counts as that character's start.
std::size_t utf16OffsetFromUtf8(std::string_view text, std::size_t byteOffset);

/// Whether every byte of `text` is ASCII: such text reads the same in any
/// Unicode normal form.
inline bool isASCII(std::string_view text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

/// The byte length of the UTF-8 sequence that begins with the given lead byte
/// (1 for continuation or invalid bytes, so a scan always advances).
inline std::size_t utf8SequenceLength(unsigned char lead)
{
    if (lead < 0xC0) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    if (lead < 0xF8) return 4;
    return 1;
}

/// Decodes the scalar at `offset` of valid UTF-8 and advances `offset` past it.
char32_t decodeUtf8(std::string_view text, std::size_t& offset);

/// Appends the UTF-8 form of a scalar value.
void appendUtf8(std::string& out, char32_t scalar);

}  // namespace sorvane::platform
