#pragma once

// Text helpers of the summary subsystem over UTF-8: canonical forms for keys,
// Unicode white space, and the line split shared with the Markdown parser.

#include <string>
#include <string_view>
#include <vector>

namespace sorvane::workspace::detail {

/// The NFC form of the text; keys that name the same document in composed
/// and decomposed spelling meet here.
std::string nfc(std::string_view text);

/// Unicode White_Space, line breaks included.
bool isSummaryWhitespace(char32_t c);

/// The text without leading and trailing white space and line breaks.
std::string_view trimmedSummaryWhitespace(std::string_view text);

/// The words of the text (split at every white-space character, empty pieces
/// dropped) joined with one space.
std::string collapsedSummaryWhitespace(std::string_view text);

/// The lines of the text split at LF, CR LF and CR, empty lines kept; a text
/// without a break is one line, and a break at the very end leaves an empty
/// last line.
std::vector<std::string_view> splitSummaryLines(std::string_view text);

/// Every occurrence of `from` replaced by `to`, scanning left to right.
std::string replacingAll(std::string_view text, std::string_view from, std::string_view to);

}  // namespace sorvane::workspace::detail
