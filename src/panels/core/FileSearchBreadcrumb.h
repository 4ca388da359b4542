#pragma once

#include "panels/core/FileSearchMatcher.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sorvane::panels {

/// The second line of a quick-open row: the folders of a file (or its whole
/// path when the query matched the path) as "Docs › notes › 2024".
struct FileSearchBreadcrumb {
    std::string text;
    /// Byte ranges of `text` drawn bold: the matched characters, a matched
    /// "/" turning into a bold separator.
    std::vector<std::pair<std::size_t, std::size_t>> boldRanges;
    /// The file's full path.
    std::string tooltip;

    bool operator==(const FileSearchBreadcrumb&) const = default;
};

/// The separator that stands for "/".
inline constexpr std::string_view kBreadcrumbSeparator = " \u203A ";

/// The path line of a row for `relativePath` (absolute for recent
/// documents, which have no project root) with the matched path characters.
FileSearchBreadcrumb makeFileSearchBreadcrumb(std::string_view relativePath,
                                              const std::optional<std::filesystem::path>& projectRoot,
                                              const std::vector<FileSearchMatcher::CharacterRange>& pathRanges);

}  // namespace sorvane::panels
