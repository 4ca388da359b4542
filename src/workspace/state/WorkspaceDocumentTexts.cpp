/*
 * Builds the display texts of a document from its fields and strips a repeated title heading from
 * Markdown. The text methods first ask whether a file stands behind the document: a sample gets
 * fixed wording, while a library file gets whichever optional facts it carries, so absent values
 * leave no gap. Nothing is cached, so the character counts run over the whole text at each call.
 */
#include "workspace/state/WorkspaceDocument.h"
#include "workspace/state/WorkspaceTextFormats.h"
#include "workspace/state/detail/WorkspaceText.h"

#include "platform/text/Graphemes.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cmath>
#include <string>
#include <vector>

namespace sorvane::workspace {

namespace {

// The ideographic spaces are part of the constant, so callers add none of their own.
constexpr std::string_view kSeparator = "\u3000\u00B7\u3000";

std::string joined(const std::vector<std::string>& parts, std::string_view separator)
{
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += separator;
        text += parts[i];
    }
    return text;
}

bool hasFacts(const WorkspaceDocument& document) { return !document.isSampleDocument(); }

// The Unicode space separators and the tab; line breaks are not in the set.
bool isTitleSpace(std::int32_t c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; }

std::string_view trimmedTitleSpace(std::string_view text) { return detail::trimmedCodePoints(text, isTitleSpace); }

// Rounds up at 400 characters a minute and never goes below one minute: 0 and 400 give 1, 401
// gives 2. The division is done in double because an integer division would drop the fraction
// before ceil sees it.
std::string readingTimeText(std::size_t characters)
{
    const auto minutes = std::max<long long>(1, static_cast<long long>(std::ceil(static_cast<double>(characters) / 400.0)));
    return "预计阅读 " + std::to_string(minutes) + " 分钟";
}

}  // namespace

std::string_view symbolName(WorkspaceMedia kind)
{
    switch (kind) {
    case WorkspaceMedia::image: return "photo";
    case WorkspaceMedia::video: return "play.rectangle";
    case WorkspaceMedia::all:
    case WorkspaceMedia::document: return "doc.text";
    }
    // Reached only by a value outside the enumerators. The switch has no default case, so
    // compilers can warn when a new enumerator is not handled.
    return "doc.text";
}

std::string WorkspaceDocument::infoText() const
{
    if (!hasFacts(*this)) return title + "\n示例文档 · 只读预览\n" + path;
    std::vector<std::string> lines{title, "本机文件 · 只读预览", path};
    if (modified) lines.push_back("修改时间：" + mediumDateText(*modified));
    if (byteCount) lines.push_back("大小：" + formattedByteCount(*byteCount));
    if (kind == WorkspaceMedia::document) lines.push_back("字符数：" + std::to_string(platform::graphemeCount(markdown)));
    return joined(lines, "\n");
}

std::string WorkspaceDocument::readerMetaLine() const
{
    if (!hasFacts(*this)) return "2026 年 9 月 5 日\u3000\u00B7\u3000预计阅读 6 分钟";
    std::vector<std::string> parts;
    if (modified) parts.push_back(mediumDateText(*modified));
    // Empty text is left out here because readingTimeText would still report one minute for it.
    if (kind == WorkspaceMedia::document && !markdown.empty()) {
        parts.push_back(readingTimeText(platform::graphemeCount(markdown)));
    }
    if (byteCount) parts.push_back(formattedByteCount(*byteCount));
    return joined(parts, kSeparator);
}

std::string WorkspaceDocument::listDetail(bool onStarsRoute) const
{
    if (!hasFacts(*this)) {
        if (onStarsRoute) return path;
        return path + std::string(kSeparator) + (kind == WorkspaceMedia::video ? "命中 02:14" : "正文与概述相关");
    }
    // Without a date the path stands alone, so no separator is left dangling.
    if (!modified) return path;
    return path + std::string(kSeparator) + shortDateText(*modified);
}

// Splits the text into line views, compares the first non-blank line with the title and joins the
// remaining lines again. With the title "A", "# A\n\nText" becomes "Text".
std::string markdownRemovingLeadingTitle(std::string_view markdown, std::string_view title)
{
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = markdown.find('\n', start);
        // A final line feed yields one last empty line, so "a\n" splits into "a" and "" and
        // joining restores it.
        lines.push_back(markdown.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    std::size_t titleLine = 0;
    while (titleLine < lines.size() && trimmedTitleSpace(lines[titleLine]).empty()) ++titleLine;
    if (titleLine == lines.size()) return std::string(markdown);

    const std::string_view heading = trimmedTitleSpace(lines[titleLine]);
    // A second-level heading fails this test, since its second character is "#" and not a space.
    if (!heading.starts_with("# ")) return std::string(markdown);
    const std::string_view text = trimmedTitleSpace(heading.substr(2));
    if (text.empty() || text != trimmedTitleSpace(title)) return std::string(markdown);

    // Blank lines before the heading go with it, but only one after it does: "# A\n\n\nB" becomes
    // "\nB".
    std::size_t first = titleLine + 1;
    if (first < lines.size() && trimmedTitleSpace(lines[first]).empty()) ++first;
    std::string result;
    for (std::size_t i = first; i < lines.size(); ++i) {
        if (i > first) result += '\n';
        result += lines[i];
    }
    return result;
}

}  // namespace sorvane::workspace
