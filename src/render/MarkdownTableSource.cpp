/*
 * Reads table cells back out of source lines. Each line is cut at its unescaped pipes into trimmed
 * texts, the second line must then pass as a delimiter row, and once it is dropped the others are
 * brought to one width. A failed check gives nothing rather than a partial table.
 */
#include "render/MarkdownTableSource.h"

#include "platform/text/Utf8.h"

#include <unicode/uchar.h>

#include <algorithm>

namespace sorvane::render::MarkdownTableSource {
namespace {

bool isSpaceOrTab(char32_t c) { return c == '\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR; }

bool isASCII(char c) { return static_cast<unsigned char>(c) < 0x80; }

// Trims spaces, tabs and every Unicode space separator from both ends.
std::string_view trimSpaces(std::string_view s)
{
    // The only ASCII space separator is the space itself.
    while (!s.empty() && isASCII(s.front()) && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && isASCII(s.back()) && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    // With ASCII at both ends no Unicode separator can be left there, so the decoding loops are
    // skipped.
    if (s.empty() || (isASCII(s.front()) && isASCII(s.back()))) return s;
    while (!s.empty()) {
        std::size_t i = 0;
        if (!isSpaceOrTab(platform::decodeUtf8(s, i))) break;
        s.remove_prefix(i);
    }
    while (!s.empty()) {
        // Steps back over continuation bytes to the lead byte: for a final U+00A0 (C2 A0) both
        // bytes are then removed.
        std::size_t start = s.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        std::size_t i = start;
        if (!isSpaceOrTab(platform::decodeUtf8(s, i))) break;
        s.remove_suffix(s.size() - start);
    }
    return s;
}

}  // namespace

std::vector<std::string> cells(std::string_view row)
{
    // Split where the parser splits: at every "|" that an odd number of
    // backslashes does not escape, code spans included (the table extension
    // splits inside backticks too), so cell texts line up with the cells
    // the page shows.
    std::vector<std::string> out;
    std::size_t cellStart = 0;
    std::size_t backslashes = 0;
    for (std::size_t i = 0; i < row.size(); ++i) {
        const char c = row[i];
        if (c == '|' && backslashes % 2 == 0) {
            out.emplace_back(trimSpaces(row.substr(cellStart, i - cellStart)));
            cellStart = i + 1;
        }
        backslashes = c == '\\' ? backslashes + 1 : 0;
    }
    out.emplace_back(trimSpaces(row.substr(cellStart)));
    const std::string_view trimmed = trimSpaces(row);
    // An outer pipe leaves one empty text at its end: "| a | b |" splits into four and keeps a and
    // b. At most one text goes from each side, so "||" still has one empty cell and a lone "|" has
    // none.
    if (trimmed.starts_with('|') && !out.empty() && out.front().empty()) out.erase(out.begin());
    if (trimmed.ends_with('|') && !out.empty() && out.back().empty()) out.pop_back();
    return out;
}

std::optional<std::vector<Alignment>> alignments(const std::vector<std::string>& delimiterCells)
{
    if (delimiterCells.empty()) return std::nullopt;
    std::vector<Alignment> out;
    out.reserve(delimiterCells.size());
    for (const std::string& cell : delimiterCells) {
        std::string_view s = trimSpaces(cell);
        const bool left = s.starts_with(':');
        const bool right = s.ends_with(':');
        while (!s.empty() && s.front() == ':') s.remove_prefix(1);
        while (!s.empty() && s.back() == ':') s.remove_suffix(1);
        // The outer colons are gone here, so ":---:" passes as Center and ":--" fails with two
        // dashes.
        if (s.size() < 3 || s.find_first_not_of('-') != std::string_view::npos) return std::nullopt;
        out.push_back(left && right ? Alignment::Center : left ? Alignment::Left : right ? Alignment::Right
                                                                                         : Alignment::None);
    }
    return out;
}

void padRows(std::vector<std::vector<std::string>>& rows, std::size_t count)
{
    for (auto& row : rows) row.resize(count);
}

std::optional<std::vector<std::vector<std::string>>> rows(const std::vector<std::string_view>& sourceLines)
{
    if (sourceLines.size() < 2) return std::nullopt;
    std::vector<std::vector<std::string>> out;
    out.reserve(sourceLines.size());
    for (std::string_view line : sourceLines) out.push_back(cells(line));
    // A header line with a lone pipe ends up here without cells; a blank one gives a single empty
    // text and goes on.
    if (out.front().empty()) return std::nullopt;
    const auto delimiter = alignments(out[1]);
    if (!delimiter) return std::nullopt;
    out.erase(out.begin() + 1);
    // The widest row sets the width: with a two-cell header and a three-cell body row, the header
    // gains an empty text and nothing is cut.
    std::size_t columns = delimiter->size();
    for (const auto& row : out) columns = std::max(columns, row.size());
    if (columns == 0) return std::nullopt;
    padRows(out, columns);
    return out;
}

}  // namespace sorvane::render::MarkdownTableSource

