#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace sorvane::preview::detail {

/// A byte range of a text.
struct TextRange {
    std::size_t location = 0;
    std::size_t length = 0;
    bool operator==(const TextRange&) const = default;
};

/// The destination inside the source text of one inline image
/// (`![description](destination "title")`), read by user-perceived
/// characters within `imageRange`: without its angle brackets when it has
/// them; empty (length 0) for "()". Nothing when the range does not hold an
/// inline image with a destination, or ends before the destination does.
std::optional<TextRange> imageDestinationRange(std::string_view text, TextRange imageRange);

}  // namespace sorvane::preview::detail
