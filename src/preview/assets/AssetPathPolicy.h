#pragma once

#include "preview/assets/AssetRequestError.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <variant>

namespace sorvane::preview {

// ---- Which files an md-asset request may reach ----------------------------
//
// A page may name any path, and a document may come from anywhere: only
// regular files under the folders the reader opened are served, so that a
// page cannot read the user's other files.

/// The folders whose files a page may load: the document's folder, its
/// project folder and the open library's root, each optional.
struct AssetRoots {
    std::optional<std::filesystem::path> documentFolder;
    std::optional<std::filesystem::path> projectFolder;
    std::optional<std::filesystem::path> libraryRoot;

    bool operator==(const AssetRoots&) const = default;
};

/// The file of a page library named by a URL path beginning "/__vendor/":
/// the scripts katex.min.js, copy-tex.min.js, mermaid.min.js,
/// highlight.min.js and purify.min.js (each in its library's folder of
/// `vendorFolder`, else at its top) and the KaTeX fonts "fonts/<name>.woff2"
/// (in KaTeX/fonts). Nothing for other paths or names, or when no such file
/// exists. `vendorFolder` must be absolute. Any thread.
std::optional<std::filesystem::path> vendorResourcePath(std::string_view urlPath,
                                                        const std::filesystem::path& vendorFolder);

/// The resolved path (symbolic links followed) of the document file named by
/// `assetURL`, when it lies under one of `roots`; badURL for a URL that
/// fileURL() rejects or that holds a NUL byte, fileDoesNotExist when the path
/// does not resolve, notPermitted when it resolves outside every root. Does
/// not check the file's type: openDocumentAsset() does, on the opened file.
std::variant<std::filesystem::path, AssetRequestError> resolveDocumentAsset(std::string_view assetURL,
                                                                           const AssetRoots& roots);

/// True when `resolved` (already resolved) is `root` resolved or lies below it.
bool liesUnder(const std::filesystem::path& resolved, const std::filesystem::path& root);

}  // namespace sorvane::preview
