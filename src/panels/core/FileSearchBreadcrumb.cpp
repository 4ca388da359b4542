/*
 * Builds the secondary line of a search result, with its bold ranges and tooltip, from a path and
 * the matched character positions. The path is walked one grapheme at a time because the incoming
 * ranges count characters, while the outgoing bold ranges count bytes of the finished text.
 * append() does that conversion by measuring the text as it grows, which also accounts for a
 * project name placed in front.
 */
#include "panels/core/FileSearchBreadcrumb.h"

#include "platform/text/Graphemes.h"

namespace sorvane::panels {

namespace {

// "docs/a.md" gives "docs", "/a.md" gives "/" and "a.md" gives nothing.
std::string_view folderPart(std::string_view path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    if (slash == 0) return path.substr(0, 1);
    return path.substr(0, slash);
}

bool inRanges(std::size_t offset, const std::vector<FileSearchMatcher::CharacterRange>& ranges)
{
    for (const auto& range : ranges) {
        if (offset >= range.lower && offset < range.upper) return true;
    }
    return false;
}

void append(FileSearchBreadcrumb& line, std::string_view fragment, bool bold)
{
    const std::size_t start = line.text.size();
    line.text += fragment;
    if (!bold || fragment.empty()) return;
    // Touching pieces extend the last range. For "a/b" matched in full and without a project root,
    // the text is 7 bytes long and has the single range 0 to 7, as the separator takes 5 bytes.
    if (!line.boldRanges.empty() && line.boldRanges.back().second == start) {
        line.boldRanges.back().second = line.text.size();
    } else {
        line.boldRanges.emplace_back(start, line.text.size());
    }
}

}  // namespace

FileSearchBreadcrumb makeFileSearchBreadcrumb(std::string_view relativePath,
                                              const std::optional<std::filesystem::path>& projectRoot,
                                              const std::vector<FileSearchMatcher::CharacterRange>& pathRanges)
{
    FileSearchBreadcrumb line;
    // Match offsets index the whole path, so it can be cut to its folders only when there are
    // none.
    const std::string_view pathText = pathRanges.empty() ? folderPart(relativePath) : relativePath;
    if (projectRoot) {
        line.text = projectRoot->filename().string();
        // A root with a trailing slash has an empty last component, so the name comes from its
        // parent: "/work/app/" gives "app".
        if (line.text.empty()) line.text = projectRoot->parent_path().filename().string();
        if (!pathText.empty()) line.text += kBreadcrumbSeparator;
        line.tooltip = (*projectRoot / std::string(relativePath)).string();
    } else {
        line.tooltip = std::string(relativePath);
    }

    const auto bounds = platform::graphemeBoundaries(pathText);
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        const auto character = pathText.substr(bounds[i], bounds[i + 1] - bounds[i]);
        const bool bold = inRanges(i, pathRanges);
        // A leading slash is left out, so "/a/b" reads "a › b". A path that is just "/" is kept as
        // it is, or the line would be empty.
        if (character == "/" && pathText != "/") {
            if (i > 0) append(line, kBreadcrumbSeparator, bold);
            continue;
        }
        append(line, character, bold);
    }
    return line;
}

}  // namespace sorvane::panels
