/*
 * Turns a repository's metadata and README into the text of one Markdown note and can cut the
 * README back out of such a note. Both directions depend on the same separator: nothing above it
 * may form a line of just "---", which is why single-line values lose their line breaks and
 * description lines get a quote mark. Rendering depends only on its arguments, so equal input
 * gives equal bytes and callers can compare or hash notes.
 */
#include "workspace/github/StarNote.h"

#include "platform/text/Utf8.h"

#include <unicode/uchar.h>

#include <vector>

namespace sorvane::workspace {

namespace {

bool isBlank(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

// Line breaks of a one-line value as spaces.
std::string oneLine(std::string text) {
    // Each byte is replaced by itself, so "a\r\nb" becomes "a", two spaces and "b".
    for (auto& c : text) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return text;
}

std::optional<std::string> present(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    auto trimmed = trimmedOfWhiteSpace(*value);
    // A bare scheme counts as no value, so the caller's placeholder or fallback is used instead of
    // a dead address.
    if (trimmed.empty() || trimmed == "https://" || trimmed == "http://") return std::nullopt;
    return oneLine(std::move(trimmed));
}

std::vector<std::string> descriptionLines(const std::string& trimmed) {
    std::string text;
    for (std::size_t i = 0; i < trimmed.size(); ++i) {
        if (trimmed[i] == '\r') {
            // CRLF and a lone CR both become one line feed: "a\r\nb\rc" gives the three lines a, b
            // and c.
            text += '\n';
            if (i + 1 < trimmed.size() && trimmed[i + 1] == '\n') ++i;
        } else {
            text += trimmed[i];
        }
    }
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

}  // namespace

std::string trimmedOfWhiteSpace(std::string_view text) {
    // Bytes that are not UTF-8 cannot be decoded, so only ASCII white space is trimmed from them
    // and the rest stays as it is.
    if (!platform::isValidUtf8(text)) {
        const auto first = text.find_first_not_of(" \t\r\n\v\f");
        if (first == std::string_view::npos) return {};
        return std::string(text.substr(first, text.find_last_not_of(" \t\r\n\v\f") - first + 1));
    }
    std::size_t begin = 0;
    std::size_t end = 0;
    bool seen = false;
    for (std::size_t offset = 0; offset < text.size();) {
        const std::size_t at = offset;
        const char32_t c = platform::decodeUtf8(text, offset);
        if (isBlank(c)) continue;
        // begin is the start of the first non-blank character and end lies just past the last one.
        // For "\ta b " they are 1 and 4, which keeps the inner space.
        if (!seen) begin = at;
        seen = true;
        end = offset;
    }
    if (!seen) return {};
    return std::string(text.substr(begin, end - begin));
}

std::string renderStarNote(const GitHubRepo& repo, const std::optional<std::string>& starredAt,
                           const std::optional<std::string>& readme, bool readmeMissing) {
    std::vector<std::string> lines;
    lines.push_back("# " + oneLine(repo.fullName));
    lines.emplace_back();
    if (repo.description) {
        const auto trimmed = trimmedOfWhiteSpace(*repo.description);
        if (!trimmed.empty()) {
            // The quote mark also guards the separator: a description line "---" becomes "> ---".
            for (const auto& line : descriptionLines(trimmed)) lines.push_back("> " + line);
            lines.emplace_back();
        }
    }
    lines.push_back("- 主页：" + present(repo.homepage).value_or("（未设置）"));
    lines.push_back("- 主要语言：" + present(repo.language).value_or("（未标注）"));
    lines.push_back("- GitHub：" + present(repo.htmlURL).value_or(std::string(kGitHubWebAddress) + oneLine(repo.fullName)));
    lines.push_back("- 仓库更新时间：" + (repo.updatedAt ? oneLine(*repo.updatedAt) : std::string("（未知）")));
    lines.push_back("- 收藏时间：" + (starredAt ? oneLine(*starredAt) : std::string("（未知）")));
    lines.push_back("- 仓库 ID：" + std::to_string(repo.id));

    std::string note;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) note += '\n';
        note += lines[i];
    }
    // readmeBodyFromNote searches for "\n---\n" and drops one more line feed, so a change to this
    // text must be made there too.
    note += "\n\n---\n\n";
    if (readmeMissing) {
        note += "（此仓库没有 README。）";
    } else if (readme) {
        note += *readme;
    } else {
        note += "（README 暂时无法获取，已保留元数据。）";
    }
    // A README without a final line feed gains one. Cut out and rendered again it gives the same
    // bytes, so a reused README does not make the note look changed.
    if (!note.ends_with('\n')) note += '\n';
    return note;
}

std::optional<std::string> readmeBodyFromNote(const std::optional<std::string>& note) {
    if (!note || !platform::isValidUtf8(*note)) return std::nullopt;
    const auto separator = note->find("\n---\n");
    if (separator == std::string::npos) return std::nullopt;
    // The 5 is the length of "\n---\n". Only one further line feed is dropped, so a README that
    // itself begins with a blank line keeps it.
    std::string rest = note->substr(separator + 5);
    if (rest.starts_with('\n')) rest.erase(0, 1);
    return rest;
}

}  // namespace sorvane::workspace
