#pragma once

#include "render/MarkdownHTMLFrontMatter.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::panels {

/// A document's facts for the inspector. Counts are plain text statistics
/// of the Markdown source after its front matter: markup counts as text,
/// code is not treated specially.
struct DocumentMetadata {
    std::string fileName;                          ///< last path component; "Untitled" without a file
    std::optional<std::filesystem::path> fileURL;  ///< the document's file
    std::int64_t wordCount = 0;
    std::int64_t characterCount = 0;  ///< extended grapheme clusters
    std::int64_t lineCount = 0;
    std::int64_t headingCount = 0;  ///< lines starting with "#" after trimming spaces and tabs
    std::int64_t linkCount = 0;     ///< "](" occurrences that are no image
    std::int64_t imageCount = 0;    ///< "![" occurrences
    std::optional<std::chrono::system_clock::time_point> modifiedDate;
    std::optional<std::int64_t> fileSize;  ///< bytes, as the file system reports them
    std::vector<render::FrontmatterEntry> frontmatter;
    bool operator==(const DocumentMetadata&) const = default;
};

/// The metadata of `markdown`, with the file's modification date and size
/// read from disk when a path is given (left empty when that fails; nothing
/// is reported). Invalid UTF-8 counts as U+FFFD. Any thread.
DocumentMetadata makeDocumentMetadata(const std::optional<std::filesystem::path>& fileURL,
                                      std::string_view markdown);

/// The text the counts are taken over: after a front matter block its lines
/// joined with line feeds (so without a final line break), else the text
/// unchanged.
std::string metadataBody(std::string_view markdown);

}  // namespace sorvane::panels
