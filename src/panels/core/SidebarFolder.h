#pragma once

#include <filesystem>
#include <optional>

namespace sorvane::panels {

/// The folder the sidebar's files mode lists for `document`: the project
/// folder when the document lies inside it, else the document's own folder;
/// without a document, the project folder. Paths are compared after "." and
/// ".." are folded, links not resolved.
std::optional<std::filesystem::path> pendingFolderURL(const std::optional<std::filesystem::path>& projectFolder,
                                                      const std::optional<std::filesystem::path>& document);

}  // namespace sorvane::panels
