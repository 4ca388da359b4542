#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sorvane::workspace::ui {

/// A span of a UTF-8 text, in bytes.
struct ByteSpan {
    std::size_t start = 0;
    std::size_t end = 0;
    bool operator==(const ByteSpan&) const = default;
};

/// The emphasised spans of a snippet, as byte spans of `text`: each range
/// (UTF-16 location, length) in the given order, skipped whole when it ends
/// after the text or is negative, empty ones left out. Ranges are neither
/// sorted nor merged.
std::vector<ByteSpan> snippetHighlightSpans(std::string_view text,
                                            const std::vector<std::pair<std::int64_t, std::int64_t>>& highlights);

/// A video position as minutes and seconds ("%02d:%02d", no hours field); a
/// negative, non-finite or too large second gives "--:--".
std::string hitTimeText(double seconds);

}  // namespace sorvane::workspace::ui
