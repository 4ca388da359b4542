#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace sorvane::workspace {

/// What the reader renders: it renders again only when the request differs
/// from the one it rendered last. The navigation id changes at every reading
/// session, so opening the same document again (from the history, say)
/// renders it again and restores its position. A plain value.
struct WorkspaceReaderRenderRequest {
    std::string markdown;
    /// The folder local images are resolved against.
    std::optional<std::filesystem::path> assetBaseURL;
    /// The library root when the reader belongs to a workspace.
    std::optional<std::string> libraryRoot;
    std::string documentID;
    std::optional<std::string> navigationID;

    bool operator==(const WorkspaceReaderRenderRequest&) const = default;
};

}  // namespace sorvane::workspace
