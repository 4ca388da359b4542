#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::render {

/// A text node's text with the punctuation that the parser's smart
/// punctuation made put back as it was typed, for stretches that must read
/// as written (a bare web address).
struct TypedText {
    std::string text;
    /// For every byte of `text`, and for its end, the offset in the node's
    /// text of the character that byte begins; npos for a byte that carries
    /// on a character typed as several ("--" for an en dash).
    std::vector<std::size_t> nodeOffsets;
};

/// Lines a text node's text up with `source`, the bytes of its source range,
/// and writes every curly quote, dash and ellipsis that stands where the
/// source holds the straight quote, the hyphens or the full stops it came from
/// as those. Backslash escapes and character references in the source are
/// stepped over; from the first byte that does not line up, the rest of the
/// text is taken as it is.
TypedText typedText(std::string_view nodeText, std::string_view source);

}  // namespace sorvane::render
