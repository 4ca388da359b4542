/*
 * Composes the Markdown image text from the picture's stem and its encoded relative path.
 */
#include "editor/core/PastedImageReference.h"

#include "preview/core/AssetURLs.h"

namespace sorvane::editor {

std::optional<std::string> pastedImageReference(const std::filesystem::path& document,
                                                const std::filesystem::path& image) {
    const auto path = preview::relativeFilePath(document, image);
    if (!path || path->empty()) return std::nullopt;
    // "my cat.png" beside the document gives "![my cat](my%20cat.png)".
    return "![" + image.stem().string() + "](" + preview::percentEncodeLinkPath(*path) + ")";
}

}  // namespace sorvane::editor
