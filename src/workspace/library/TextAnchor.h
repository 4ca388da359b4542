#pragma once

#include <cstdint>
#include <string>

namespace sorvane::workspace {

/// Where a highlighted passage lies in the reader's plain text, with enough
/// context around it to find it again after edits. Offsets count UTF-16 code
/// units, as the page script measures them. A plain value.
struct TextAnchor {
    std::string quote;
    /// At most 48 UTF-16 code units just before the quote.
    std::string prefix;
    /// At most 48 UTF-16 code units just after the quote.
    std::string suffix;
    /// Offset of the quote's first code unit.
    std::int64_t start = 0;
    /// Offset just past the quote's last code unit.
    std::int64_t end = 0;

    /// Most UTF-16 code units a quote may have.
    static constexpr std::size_t kMaxQuoteLength = 4000;
    /// Most UTF-16 code units of the prefix and of the suffix.
    static constexpr std::size_t kMaxContextLength = 48;

    /// True when an annotation may be made from this anchor: a quote that is
    /// not blank (white space and line breaks aside) and within its cap, the
    /// context within its caps, 0 <= start < end, and end - start equal to
    /// the quote's UTF-16 length.
    bool isValid() const;

    bool operator==(const TextAnchor&) const = default;
};

}  // namespace sorvane::workspace
