#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sorvane::render {

// "==text==" highlights. The parser has no such syntax, so a pass before the
// parse overwrites each accepted pair of delimiters with control characters
// the parser passes through as text (opening U+001C U+001D, closing U+001E
// U+001F), and the formatter's text visit turns them into mark elements
// (renderHighlightMarks, render/HighlightMarkRendering.h).
namespace MarkdownHighlightSource {

/// One text node's source as a range of characters, and its scope: two
/// delimiters pair only within one scope.
struct ParsedTextScope {
    std::size_t rangeBegin = 0;
    std::size_t rangeEnd = 0;  // excluded
    std::int64_t id = 0;
    bool operator==(const ParsedTextScope&) const = default;
};

struct Delimiter {
    std::int64_t start = 0;  // character index of its first "="
    bool canOpen = false;
    bool canClose = false;
    std::int64_t scope = 0;
    bool operator==(const Delimiter&) const = default;
};

struct HighlightPair {
    std::int64_t opening = 0;
    std::int64_t closing = 0;
    bool operator==(const HighlightPair&) const = default;
};

/// The text with the delimiters of every accepted "==" pair overwritten by
/// the markers; same length in characters and bytes. Delimiters in code,
/// HTML, link destinations, or in different inline containers never pair,
/// and a bare web address holds none (one may end it and close a highlight).
/// Marker characters the text holds itself, outside code, raw HTML and link
/// destinations, have U+001A written over the second of each pair, so that
/// they never read as a marker. A text without "==" and without such a pair
/// comes back at once; otherwise the text is parsed at
/// most twice, and twice only when a marker sits beside an emphasis run. Pure;
/// any thread.
std::string markHighlights(std::string_view markdown);

/// What markHighlights gives when the parse after marking is always run
/// to check the pairs (markHighlights skips it when no marker can change
/// the parse), for the tests that hold the two to the same answers.
std::string markHighlightsCheckingAlways(std::string_view markdown);

}  // namespace MarkdownHighlightSource

}  // namespace sorvane::render
