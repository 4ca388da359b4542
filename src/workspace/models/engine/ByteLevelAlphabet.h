#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace sorvane::workspace::engine {

/// The byte-level BPE alphabet: every byte stands for one printable code point
/// (printable Latin-1 bytes for themselves, the rest shifted past U+0100), so any
/// byte string becomes text the merges can work on.
class ByteLevelAlphabet {
public:
    static const ByteLevelAlphabet& instance();

    /// The UTF-8 of the code point standing for `byte`.
    const std::string& symbol(std::uint8_t byte) const { return symbols_[byte]; }
    /// Each byte of `bytes` as its symbol, concatenated.
    std::string encode(std::string_view bytes) const;
    /// The bytes behind a string of symbols; a character that is no symbol is kept
    /// as its own UTF-8.
    std::string decode(std::string_view symbols) const;

private:
    ByteLevelAlphabet();
    std::array<std::string, 256> symbols_;
    std::unordered_map<char32_t, std::uint8_t> bytes_;
};

/// Makes bytes valid UTF-8, each maximal ill-formed subpart becoming U+FFFD (as
/// browsers and the WHATWG decoder do).
std::string toValidUtf8(std::string_view bytes);

/// How many bytes at the end of `bytes` (0 to 3) begin a UTF-8 character that
/// more bytes could still complete: a lead byte and the valid continuation
/// bytes after it, short of the character's length.
std::size_t unfinishedCharacterLength(std::string_view bytes);

}  // namespace sorvane::workspace::engine
