#pragma once

#include "platform/text/RegularExpression.h"
#include "render/MarkdownParser.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::render {

// ---- Script text ----------------------------------------------------------

/// The text as a JSON string literal, quotes included, ready to be placed
/// into JavaScript source: `"`, `\` and control characters are escaped and
/// "/" is written as "\/" (so "</script>" never appears literally). Invalid
/// UTF-8 is replaced by U+FFFD first, so no text is ever dropped.
std::string jsonStringLiteral(std::string_view text);

namespace MarkdownHTML {

// ---- Placeholder tokens ---------------------------------------------------

/// The text with every `prefix`, decimal index and `suffix` whose index names
/// an entry of `replacements` replaced by that entry. Anything else that
/// starts with the prefix (no digits, non-ASCII digits, an index out of
/// range, a missing suffix) stays in the text unchanged. Never fails.
std::string restorePlaceholders(std::string_view text, std::string_view prefix, std::string_view suffix,
                                const std::vector<std::string>& replacements);

/// The same, appended to `out`, with the entry of index i (below `count`)
/// written by `write(i, out)`, so that replacements need not be held as
/// strings all at once.
void appendRestoringPlaceholders(std::string& out, std::string_view text, std::string_view prefix,
                                 std::string_view suffix, std::size_t count,
                                 const std::function<void(std::size_t, std::string&)>& write);

/// Letters only, chosen at random once per process and appended to every
/// placeholder prefix of the text passes, so that a document which happens to
/// contain text shaped like a placeholder never has it replaced by other
/// content. Thread-safe.
const std::string& placeholderNonce();

/// "prefix + nonce", the prefix the passes really write for a placeholder
/// family such as "VelmoraMathBlock".
std::string placeholderPrefix(std::string_view family);

// ---- Code regions of Markdown source --------------------------------------

/// A backtick fence of three or more at the start of a line, its info string
/// (group 2), the shortest content (group 3), and a closing line of the same
/// backtick run. Compiled once; safe to share between threads.
const platform::RegularExpression& fencedCodePattern();

/// Every match of fencedCodePattern, left to right and not overlapping, with
/// the same groups, found by a scan that stays linear where the pattern
/// engine would retry the rest of the text after each unclosed fence. With
/// `fence` '~', the same for tilde fences (whose info string may hold
/// backticks).
std::vector<platform::RegexMatch> fencedCodeMatches(std::string_view text, char fence = '`');

/// A backtick run not touching another backtick, the shortest content on one
/// line (group 2), and the same run again. Compiled once; shareable.
const platform::RegularExpression& inlineCodePattern();

// ---- Line breaks ----------------------------------------------------------

/// The number of line breaks as the Markdown parser counts them: LF, CR, and
/// CR LF as one.
std::size_t countLineBreaks(std::string_view text);

/// The text's lines, split at LF only (a CR stays in its line), as views into
/// the text. A text ending in LF, and the empty text, end with an empty line.
std::vector<std::string_view> splitAtLineFeeds(std::string_view text);

/// The text with every CR that no LF follows (the line end of old Mac files)
/// written as a LF, or nothing when it has none. The parser reads both as one
/// line break and they take one byte each, so every line, column and offset
/// keeps its place; the passes before the parse (footnotes, formulas, table
/// sources) look for LF only.
std::optional<std::string> withLoneCarriageReturnsAsLineFeeds(std::string_view markdown);

/// The text with the CR of a CR LF pair at its end removed (or a lone CR).
std::string_view trimmingTrailingCarriageReturn(std::string_view line);

/// The text without the spaces and tabs (tab and every space separator) at
/// both ends.
std::string_view trimmingSpacesAndTabs(std::string_view text);

/// The text without white space and line ends (the above plus LF, VT, FF, CR,
/// U+0085, U+2028, U+2029) at both ends.
std::string_view trimmingWhitespaceAndNewlines(std::string_view text);

// ---- Parser source positions ----------------------------------------------

/// The byte offset where each line of a text starts, lines ending at LF, CR
/// or CR LF as the parser counts them: 0 first, then one past every break.
std::vector<std::size_t> parserLineStartOffsets(std::string_view text);

/// The byte offset of a parser position (line and byte column from 1), or
/// nothing when the line is outside the text or the column below 1 or past
/// the line's end (just past its last byte is allowed).
std::optional<std::size_t> sourceByteOffset(int line, int column, const std::vector<std::size_t>& lineStarts,
                                            std::size_t textSize);

/// parseMarkdown, counted: the text passes parse through this, so tests can
/// check how often a pass parses. The count is per thread.
MarkdownDocument parseForTextPass(std::string_view text);
std::size_t textPassParseCount();

/// parseForTextPass for passes that read only the tree's structure and
/// source positions: a NUL byte, which the parser widens to the three bytes
/// of U+FFFD (shifting every later column of its line), is parsed as U+0001,
/// an equally ordinary character of one byte.
MarkdownDocument parseForSourcePositions(std::string_view text);

}  // namespace MarkdownHTML
}  // namespace sorvane::render
