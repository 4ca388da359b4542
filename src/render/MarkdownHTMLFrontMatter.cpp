/*
 * Splits a leading metadata block off a Markdown text, reads it as a small line-based subset of
 * YAML or TOML, and renders it as an HTML table. splitFrontmatter looks for the fences through a
 * line cursor and hands on the inner text, its kind and the body. frontmatterSourceLineOffset then
 * uses that split to tell how many lines precede the body. frontmatterTableHTML picks the parser
 * by kind and turns the resulting entries into rows. Parsing is lenient: a line that fits no rule
 * is skipped, and nothing reports an error.
 */
#include "render/MarkdownHTMLFrontMatter.h"

#include "render/HTMLEscaping.h"
#include "render/MarkdownHTMLUtils.h"

#include <algorithm>
#include <array>
#include <optional>

namespace sorvane::render {
namespace {

using MarkdownHTML::splitAtLineFeeds;
using MarkdownHTML::trimmingSpacesAndTabs;

// Left in place, these bytes would stick to the first line and keep it from matching a fence.
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// One line of the text: its content and where the next line starts.
struct SourceLine {
    std::string_view content;
    // Offset into the cursor's text just past the break, or the text's size after an unbroken last
    // line.
    std::size_t next = 0;
};

// The lines of a text one at a time, so a search for a fence reads no
// further than the fence. Lines end at LF, CR or CR LF, the breaks the
// Markdown parser counts, so the body's line numbers agree with the
// parser's; a final break opens no empty line, and an empty text is one
// empty line.
class SourceLineCursor {
public:
    explicit SourceLineCursor(std::string_view text) : text_(text) {}

    std::optional<SourceLine> next()
    {
        if (done_) return std::nullopt;
        const std::size_t end = text_.find_first_of("\r\n", start_);
        if (end == std::string_view::npos) {
            done_ = true;
            return SourceLine{text_.substr(start_), text_.size()};
        }
        std::size_t next = end + 1;
        // CR LF is one break: in "a\r\nb" the CR is at 1, so the next line starts at 3. Without
        // this step the LF would count as an extra empty line.
        if (text_[end] == '\r' && next < text_.size() && text_[next] == '\n') ++next;
        const SourceLine line{text_.substr(start_, end - start_), next};
        start_ = next;
        if (start_ == text_.size()) done_ = true;
        return line;
    }

private:
    std::string_view text_;
    std::size_t start_ = 0;
    bool done_ = false;
};

// The whole value must match, so "> text" is an ordinary value.
bool isBlockScalarIndicator(std::string_view value)
{
    static const std::array<std::string_view, 6> indicators{"|", "|-", "|+", ">", ">-", ">+"};
    return std::find(indicators.begin(), indicators.end(), value) != indicators.end();
}

std::string joined(const std::vector<std::string>& items, std::string_view separator)
{
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += separator;
        out += items[i];
    }
    return out;
}

}  // namespace

// Spaces and tabs around the fence are tolerated, but the rest must match exactly: "----" is no
// fence.
FrontmatterFenceKind frontmatterFenceKind(std::string_view line)
{
    const std::string_view trimmed = trimmingSpacesAndTabs(line);
    if (trimmed == "---") return FrontmatterFenceKind::yaml;
    if (trimmed == "+++") return FrontmatterFenceKind::toml;
    return FrontmatterFenceKind::none;
}

// A block counts when its fence is the very first line and a matching one follows. Otherwise the
// body is the whole text, byte order mark included, and no frontmatter is set.
FrontmatterSplit splitFrontmatter(std::string_view text)
{
    FrontmatterSplit none;

    std::string_view rest = text;
    if (rest.substr(0, byteOrderMark.size()) == byteOrderMark) rest.remove_prefix(byteOrderMark.size());
    // 3 after a byte order mark, else 0; turns the cursor's offsets into offsets of the full text.
    const std::size_t restStart = text.size() - rest.size();

    SourceLineCursor lines(rest);
    // The first call to next() always answers a line, even for an empty text, so it can be
    // dereferenced unchecked.
    const FrontmatterFenceKind kind = frontmatterFenceKind(lines.next()->content);
    if (kind == FrontmatterFenceKind::none) {
        none.body = std::string(text);
        return none;
    }

    std::vector<std::string_view> inside;
    while (const auto line = lines.next()) {
        const std::string_view trimmed = trimmingSpacesAndTabs(line->content);
        // "..." closes a YAML block but cannot open one, and the other kind's fence is plain
        // content.
        const bool closes = kind == FrontmatterFenceKind::yaml ? (trimmed == "---" || trimmed == "...") : trimmed == "+++";
        if (!closes) {
            inside.push_back(line->content);
            continue;
        }

        std::string frontmatter;
        // Lines are rejoined with LF whatever break they had, since the parsers split at LF. Two
        // adjacent fences give an empty frontmatter that is still set.
        for (std::size_t k = 0; k < inside.size(); ++k) {
            if (k > 0) frontmatter += '\n';
            frontmatter += inside[k];
        }
        FrontmatterSplit split;
        split.frontmatter = std::move(frontmatter);
        split.isTOML = kind == FrontmatterFenceKind::toml;
        split.body = std::string(text.substr(restStart + line->next));
        // The count of lines before the body: two lines inside plus two fences give 4.
        split.bodyStartLine = static_cast<int>(inside.size()) + 2;
        return split;
    }
    none.body = std::string(text);
    return none;
}

// The body is the tail of the text it was split from, so the last match is the right one even if
// the same words also occur in the frontmatter. For "---\na: 1\n---\nHi" three breaks precede
// "Hi", giving 3. Answers 0 without frontmatter or when the body is not found.
int frontmatterSourceLineOffset(std::string_view markdown, const FrontmatterSplit& split)
{
    if (!split.frontmatter) return 0;
    const std::size_t found = markdown.rfind(split.body);
    if (found == std::string_view::npos) return 0;
    return static_cast<int>(MarkdownHTML::countLineBreaks(markdown.substr(0, found)));
}

// Strips one matching pair and leaves escapes inside as written. The size test keeps a lone quote
// from being taken as both ends.
std::string unquotedFrontmatterValue(std::string_view value)
{
    if (value.size() > 1 && value.front() == value.back() && (value.front() == '"' || value.front() == '\'')) {
        return std::string(value.substr(1, value.size() - 2));
    }
    return std::string(value);
}

// No value means "not an inline list", and the callers then treat the text as a scalar. Any inner
// bracket or brace refuses the list, even within quotes. Empty pieces are dropped, so ["a, b", c,]
// gives the two items "a, b" and "c", while [] gives an empty list.
std::optional<std::vector<std::string>> parseInlineFrontmatterList(std::string_view value)
{
    if (value.size() < 2 || value.front() != '[' || value.back() != ']') return std::nullopt;
    const std::string_view inner = value.substr(1, value.size() - 2);
    if (inner.find_first_of("[{") != std::string_view::npos) return std::nullopt;

    std::vector<std::string> items;
    const auto addPiece = [&](std::string_view piece) {
        std::string item = unquotedFrontmatterValue(trimmingSpacesAndTabs(piece));
        if (!item.empty()) items.push_back(std::move(item));
    };
    // Holds the quote character that is open, or 0; commas do not split while it is set.
    char quote = 0;
    std::size_t pieceStart = 0;
    for (std::size_t i = 0; i < inner.size(); ++i) {
        const char c = inner[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ',') {
            addPiece(inner.substr(pieceStart, i - pieceStart));
            pieceStart = i + 1;
        }
    }
    // The last piece has no comma after it, so the loop has not added it.
    addPiece(inner.substr(pieceStart));
    return items;
}

// Builds a flat list: list items and indented lines attach to the latest key, so nesting is not
// kept. Repeated keys each get their own row.
std::vector<FrontmatterEntry> parseYAMLFrontmatter(std::string_view frontmatter)
{
    struct Row {
        std::string key;
        std::string value;
        std::vector<std::string> items;
    };
    std::vector<Row> rows;

    for (const std::string_view line : splitAtLineFeeds(frontmatter)) {
        const std::string_view trimmed = trimmingSpacesAndTabs(line);
        if (trimmed.empty() || trimmed.front() == '#') continue;

        // Tested before indentation, so that "  - a" becomes an item rather than continuation
        // text.
        if (!rows.empty() && (trimmed == "-" || trimmed.substr(0, 2) == "- ")) {
            std::string item = unquotedFrontmatterValue(trimmingSpacesAndTabs(trimmed.substr(1)));
            if (!item.empty()) rows.back().items.push_back(std::move(item));
            continue;
        }
        // Folds with single spaces, block scalars too: "|" followed by indented "a" and "b" gives
        // "a b".
        if (!rows.empty() && (line.front() == ' ' || line.front() == '\t')) {
            std::string& value = rows.back().value;
            if (!value.empty()) value += ' ';
            value += trimmed;
            continue;
        }
        // The first colon splits, so "time: 10:30" keeps "10:30" as its value.
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view key = trimmingSpacesAndTabs(line.substr(0, colon));
        std::string_view value = trimmingSpacesAndTabs(line.substr(colon + 1));
        if (key.empty()) continue;

        if (auto items = parseInlineFrontmatterList(value)) {
            rows.push_back({std::string(key), std::string(), std::move(*items)});
            continue;
        }
        if (isBlockScalarIndicator(value)) {
            // The indicator is not content; the indented lines that follow fill the value.
            value = {};
        } else if (!value.empty() && value.front() != '"' && value.front() != '\'') {
            // The space is required, so "C#" stays whole while "blue # note" becomes "blue".
            // Values that open with a quote are not cut.
            const std::size_t comment = value.find(" #");
            if (comment != std::string_view::npos) value = trimmingSpacesAndTabs(value.substr(0, comment));
        }
        rows.push_back({std::string(key), unquotedFrontmatterValue(value), {}});
    }

    std::vector<FrontmatterEntry> entries;
    entries.reserve(rows.size());
    for (Row& row : rows) {
        FrontmatterEntry entry;
        entry.id = static_cast<std::int64_t>(entries.size());
        entry.key = std::move(row.key);
        // Items win over any text gathered for the same key. Without items, entry.items stays
        // unset, and frontmatterRowHTML then shows the value.
        if (!row.items.empty()) {
            entry.value = joined(row.items, ", ");
            entry.items = std::move(row.items);
        } else {
            entry.value = std::move(row.value);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Reads each line alone, with no continuation. Table headers are skipped, so the keys below them
// join the same flat list without a prefix.
std::vector<FrontmatterEntry> parseTOMLFrontmatter(std::string_view frontmatter)
{
    std::vector<FrontmatterEntry> entries;
    for (const std::string_view line : splitAtLineFeeds(frontmatter)) {
        const std::string_view trimmed = trimmingSpacesAndTabs(line);
        if (trimmed.empty() || trimmed.front() == '#' || trimmed.front() == '[') continue;
        const std::size_t equals = trimmed.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = trimmingSpacesAndTabs(trimmed.substr(0, equals));
        const std::string_view value = trimmingSpacesAndTabs(trimmed.substr(equals + 1));
        if (key.empty()) continue;

        FrontmatterEntry entry;
        entry.id = static_cast<std::int64_t>(entries.size());
        entry.key = std::string(key);
        if (auto items = parseInlineFrontmatterList(value)) {
            entry.value = joined(*items, ", ");
            entry.items = std::move(*items);
        } else {
            entry.value = unquotedFrontmatterValue(value);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

namespace MarkdownHTML {

// Items take precedence over the value, which for lists is just the joined form. Keys and values
// come from the document, hence the escaping.
std::string frontmatterRowHTML(const FrontmatterEntry& entry)
{
    std::string row = "<tr><th scope=\"row\" dir=\"auto\">";
    appendEscapedHTMLAttribute(row, entry.key);
    row += "</th><td dir=\"auto\">";
    if (entry.items) {
        for (const std::string& item : *entry.items) {
            row += "<span class=\"md-fm-pill\" dir=\"auto\">";
            appendEscapedHTMLAttribute(row, item);
            row += "</span>";
        }
    } else if (!entry.value.empty()) {
        appendEscapedHTMLAttribute(row, entry.value);
    } else {
        row += "<span class=\"md-fm-empty\" aria-hidden=\"true\"></span>";
    }
    row += "</td></tr>";
    return row;
}

// Answers an empty string when nothing was parsed, so no empty section appears. The source range
// starts at 1 because the opening fence must be the first line.
std::string frontmatterTableHTML(std::string_view frontmatter, bool isTOML, int endLine)
{
    const std::vector<FrontmatterEntry> entries =
        isTOML ? parseTOMLFrontmatter(frontmatter) : parseYAMLFrontmatter(frontmatter);
    if (entries.empty()) return {};

    std::string html = "<section class=\"md-frontmatter\" data-source-line=\"1\" data-source-start=\"1\" data-source-end=\"";
    // Keeps the range from ending before its start when endLine is 0 or negative.
    html += std::to_string(std::max(1, endLine));
    html += "\">\n<table><tbody>\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) html += '\n';
        html += frontmatterRowHTML(entries[i]);
    }
    html += "\n</tbody></table>\n</section>\n";
    return html;
}

}  // namespace MarkdownHTML
}  // namespace sorvane::render
