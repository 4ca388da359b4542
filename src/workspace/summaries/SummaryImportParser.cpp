/*
 * Finds summaries written by a document's author, in its front matter or in a side file's text.
 * For front matter, frontMatterSummary cuts out the lines between the delimiters,
 * frontMatterFields turns them into a map, and collapsedField picks a field and collapses its
 * white space. Lines and keys are views into the caller's text, which must stay alive during the
 * call; the results own their strings.
 */
#include "workspace/summaries/SummaryImportParser.h"

#include "platform/text/Utf8.h"
#include "workspace/summaries/detail/SummaryText.h"

#include <unicode/uchar.h>

namespace sorvane::workspace::SummaryImportParser {
namespace {

using detail::trimmedSummaryWhitespace;

bool isDelimiter(std::string_view line)
{
    std::string_view trimmed = trimmedSummaryWhitespace(line);
    return trimmed == "---" || trimmed == "...";
}

bool startsWithWhitespace(std::string_view line)
{
    // An empty line has no first character to decode.
    if (line.empty()) return false;
    std::size_t offset = 0;
    return detail::isSummaryWhitespace(platform::decodeUtf8(line, offset));
}

bool isKeyCharacter(char32_t c)
{
    if (c == '_' || c == '-') return true;
    // The Unicode general category decides, so letters and numbers of any script may appear in a
    // key, not just ASCII ones.
    int32_t mask = U_GET_GC_MASK(static_cast<UChar32>(c));
    return (mask & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

// The key of a field line: the text before the first colon, when that colon
// is not the first character and every character before it is a letter, a
// number, "_" or "-".
std::optional<std::string_view> fieldKey(std::string_view line)
{
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    std::string_view key = line.substr(0, colon);
    std::size_t offset = 0;
    while (offset < key.size()) {
        if (!isKeyCharacter(platform::decodeUtf8(key, offset))) return std::nullopt;
    }
    return key;
}

bool isSpacesAndTabs(std::string_view line)
{
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

bool isBlank(std::string_view line)
{
    return trimmedSummaryWhitespace(line).empty();
}

std::string unquoted(std::string_view value)
{
    // The length test keeps a lone quote mark from serving as both the opening and the closing
    // one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        std::string inner(value.substr(1, value.size() - 2));
        inner = detail::replacingAll(inner, "\\\"", "\"");
        return detail::replacingAll(inner, "\\\\", "\\");
    }
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
        // Inside single quotes a doubled quote stands for one: 'it''s' gives it's.
        return detail::replacingAll(value.substr(1, value.size() - 2), "''", "'");
    }
    return std::string(value);
}

// The text of a "|" or ">" block made of `lines`: common indentation (of
// the first line with content, counted in U+0020 only) removed, blank lines
// at both ends dropped, joined with a space (folded) or a line feed.
std::string blockText(const std::vector<std::string_view>& lines, bool folded)
{
    std::size_t indentation = 0;
    std::size_t firstContent = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!isSpacesAndTabs(lines[i])) {
            firstContent = i;
            // A tab ends the count, so a line starting with a tab has an indentation of 0.
            indentation = lines[i].find_first_not_of(' ');
            if (indentation == std::string_view::npos) indentation = lines[i].size();
            break;
        }
    }
    std::vector<std::string_view> kept;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        if (i >= firstContent) {
            // At most the common indentation is removed: with an indentation of 2, a line with 4
            // spaces keeps 2, and a line with 1 loses just that one.
            std::size_t spaces = 0;
            while (spaces < indentation && spaces < line.size() && line[spaces] == ' ') ++spaces;
            line.remove_prefix(spaces);
        }
        kept.push_back(line);
    }
    std::size_t begin = 0;
    std::size_t end = kept.size();
    while (begin < end && isSpacesAndTabs(kept[begin])) ++begin;
    while (end > begin && isSpacesAndTabs(kept[end - 1])) --end;
    std::string out;
    for (std::size_t i = begin; i < end; ++i) {
        // Blank lines inside the block are kept, so a folded text can hold several spaces in a row
        // until collapsedField collapses them.
        if (i > begin) out += folded ? ' ' : '\n';
        out.append(kept[i]);
    }
    return out;
}

std::optional<ImportedSummary> collapsedField(const std::map<std::string, std::string>& fields, const char* key,
                                              SummaryOrigin origin)
{
    auto found = fields.find(key);
    if (found == fields.end()) return std::nullopt;
    std::string text = detail::collapsedSummaryWhitespace(found->second);
    if (text.empty()) return std::nullopt;
    return ImportedSummary{std::move(text), origin};
}

}  // namespace

std::map<std::string, std::string> frontMatterFields(const std::vector<std::string_view>& lines)
{
    std::map<std::string, std::string> fields;
    std::size_t i = 0;
    while (i < lines.size()) {
        std::string_view line = lines[i];
        // Indented lines outside a block belong to nested values, so their keys are not taken as
        // top-level fields.
        if (line.empty() || startsWithWhitespace(line)) {
            ++i;
            continue;
        }
        auto key = fieldKey(line);
        if (!key) {
            ++i;
            continue;
        }
        // The added 1 steps over the colon. Later colons stay in the value: "summary: a: b" gives
        // "a: b".
        std::string_view value = trimmedSummaryWhitespace(line.substr(key->size() + 1));
        if (!value.empty() && (value.front() == '|' || value.front() == '>')) {
            bool folded = line.find('>') != std::string_view::npos;
            std::size_t end = i + 1;
            while (end < lines.size()) {
                std::string_view next = lines[end];
                // A block runs on until an unindented line that has a field key. Blank lines and
                // unindented text without a key stay part of it.
                if (!isBlank(next) && !startsWithWhitespace(next) && fieldKey(next)) break;
                ++end;
            }
            std::vector<std::string_view> block(lines.begin() + static_cast<std::ptrdiff_t>(i + 1),
                                                lines.begin() + static_cast<std::ptrdiff_t>(end));
            fields.insert_or_assign(std::string(*key), blockText(block, folded));
            // The line that ended the block is read next, as a field of its own.
            i = end;
            continue;
        }
        fields.insert_or_assign(std::string(*key), unquoted(value));
        ++i;
    }
    return fields;
}

std::optional<ImportedSummary> frontMatterSummary(std::string_view text)
{
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    // The mark has to go first, or the first line would not equal a delimiter.
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    std::vector<std::string_view> lines = detail::splitSummaryLines(text);
    if (lines.size() < 2 || !isDelimiter(lines[0])) return std::nullopt;
    std::size_t close = 1;
    while (close < lines.size() && !isDelimiter(lines[close])) ++close;
    // Without a closing delimiter, the text is treated as having no front matter.
    if (close == lines.size()) return std::nullopt;
    std::vector<std::string_view> frontMatter(lines.begin() + 1, lines.begin() + static_cast<std::ptrdiff_t>(close));
    auto fields = frontMatterFields(frontMatter);
    // A "summary" that is missing or blank gives nothing here, so "description" gets its turn.
    if (auto summary = collapsedField(fields, "summary", SummaryOrigin::frontmatterSummary)) return summary;
    return collapsedField(fields, "description", SummaryOrigin::frontmatterDescription);
}

std::optional<ImportedSummary> sidecarSummary(std::string_view text)
{
    std::string collapsed = detail::collapsedSummaryWhitespace(text);
    if (collapsed.empty()) return std::nullopt;
    return ImportedSummary{std::move(collapsed), SummaryOrigin::sidecarFile};
}

}  // namespace sorvane::workspace::SummaryImportParser
