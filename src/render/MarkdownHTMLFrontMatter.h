#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::render {

// Front matter: a block of flat metadata between "---" (YAML-style) or "+++"
// (TOML-style) fences at the very top of a document. The readers are
// forgiving and flat; nothing here fails.

/// One row of front matter.
struct FrontmatterEntry {
    std::int64_t id = 0;                            // position in the list, from 0
    std::string key;                                // as written, trimmed; quotes kept
    std::string value;                              // scalar, or the items joined with ", "
    std::optional<std::vector<std::string>> items;  // present for a list value
    bool operator==(const FrontmatterEntry&) const = default;
};

/// The result of splitFrontmatter.
struct FrontmatterSplit {
    std::optional<std::string> frontmatter;  // the lines between the fences, joined with "\n"
    std::optional<bool> isTOML;              // present together with frontmatter
    /// The rest of the document after the closing fence's line, an exact
    /// suffix of the text given (its own line ends kept), so that source
    /// lines of the body can be counted from the original text.
    std::string body;
    int bodyStartLine = 0;  // source lines before body; 0 without front matter
    bool operator==(const FrontmatterSplit&) const = default;
};

enum class FrontmatterFenceKind { yaml, toml, none };

/// "---" is yaml, "+++" toml (spaces and tabs around ignored), anything else none.
FrontmatterFenceKind frontmatterFenceKind(std::string_view line);

/// Finds and removes the front matter. Lines end at LF, CR or CR LF (as the
/// Markdown parser counts them); a leading byte order mark is skipped for
/// recognition. Without a closed block the body is the whole text, unchanged.
FrontmatterSplit splitFrontmatter(std::string_view text);

/// The source line offset of the body inside `markdown`: the line breaks
/// before the body, found as a suffix of the text; 0 without front matter.
int frontmatterSourceLineOffset(std::string_view markdown, const FrontmatterSplit& split);

/// Flat YAML-style rows: keys, scalars, inline and dash lists, block scalars
/// folded to one line, comments dropped.
std::vector<FrontmatterEntry> parseYAMLFrontmatter(std::string_view frontmatter);

/// Flat TOML-style rows: key = value lines; table headers are skipped.
std::vector<FrontmatterEntry> parseTOMLFrontmatter(std::string_view frontmatter);

/// The string without one pair of matching outer quotes (double or single).
std::string unquotedFrontmatterValue(std::string_view value);

/// The items of a one-level inline list "[a, "b, c", 'd']", or nothing when
/// the value is not such a list.
std::optional<std::vector<std::string>> parseInlineFrontmatterList(std::string_view value);

namespace MarkdownHTML {

/// One table row of an entry.
std::string frontmatterRowHTML(const FrontmatterEntry& entry);

/// The properties table placed above the article, covering source lines 1 to
/// max(1, endLine); the empty string when the block yields no rows.
std::string frontmatterTableHTML(std::string_view frontmatter, bool isTOML, int endLine);

}  // namespace MarkdownHTML
}  // namespace sorvane::render
