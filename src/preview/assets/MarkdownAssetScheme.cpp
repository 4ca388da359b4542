/*
 * Holds one view's folders behind a lock and answers requests from copies of them. A request first
 * takes a snapshot(), then serve(), which is static and touches no member, works on that copy
 * without the lock, so slow file work never holds up the setters.
 */
#include "preview/assets/MarkdownAssetScheme.h"

#include "platform/paths/ResourcePaths.h"
#include "preview/assets/VendorDataCache.h"
#include "preview/core/AssetURLs.h"

namespace sorvane::preview {

MarkdownAssetScheme::MarkdownAssetScheme(std::filesystem::path vendorFolder)
    : vendorFolder_(std::move(vendorFolder)) {}

MarkdownAssetScheme::MarkdownAssetScheme() : MarkdownAssetScheme(platform::resourcePath("Vendor")) {}

std::optional<std::string> MarkdownAssetScheme::baseURL() const {
    std::lock_guard lock(mutex_);
    return baseURL_;
}

void MarkdownAssetScheme::setBaseURL(std::optional<std::string> baseURL) {
    std::lock_guard lock(mutex_);
    baseURL_ = std::move(baseURL);
}

void MarkdownAssetScheme::setProjectFolder(std::optional<std::filesystem::path> folder) {
    std::lock_guard lock(mutex_);
    projectFolder_ = std::move(folder);
}

void MarkdownAssetScheme::setLibraryRoot(std::optional<std::filesystem::path> folder) {
    std::lock_guard lock(mutex_);
    libraryRoot_ = std::move(folder);
}

// One lock covers all the fields, so a request cannot see them halfway through a single setter's
// change.
MarkdownAssetScheme::Snapshot MarkdownAssetScheme::snapshot() const {
    std::lock_guard lock(mutex_);
    Snapshot snapshot;
    snapshot.baseURL = baseURL_;
    // When fileURL() rejects the base, the document folder stays unset although baseURL is set;
    // serve() then still tries the other two roots.
    if (baseURL_) snapshot.roots.documentFolder = fileURL(*baseURL_);
    snapshot.roots.projectFolder = projectFolder_;
    snapshot.roots.libraryRoot = libraryRoot_;
    snapshot.vendorFolder = vendorFolder_;
    return snapshot;
}

AssetReply MarkdownAssetScheme::serve(std::string_view requestURL, const Snapshot& snapshot) {
    auto file = fileURL(requestURL.substr(0, requestURL.find_first_of("?#")));
    if (!file) return AssetRequestError::badURL;
    // Page libraries come before the base check, so they load even while no base URL is set. A
    // path that is no known library falls through to the document files.
    if (auto vendor = vendorResourcePath(file->string(), snapshot.vendorFolder)) {
        auto bytes = VendorDataCache::shared().bytes(*vendor);
        if (!bytes) return AssetRequestError::fileDoesNotExist;
        return VendorAsset{std::move(bytes), assetMimeType(*vendor)};
    }
    if (!snapshot.baseURL) return AssetRequestError::badURL;
    auto resolved = resolveDocumentAsset(requestURL, snapshot.roots);
    if (auto* error = std::get_if<AssetRequestError>(&resolved)) return *error;
    const auto& path = std::get<std::filesystem::path>(resolved);
    // Resolving and opening are separate steps, so the roots are checked again at the open.
    auto opened = openDocumentAsset(path, snapshot.roots);
    if (auto* error = std::get_if<AssetRequestError>(&opened)) return *error;
    // The type comes from the name the page asked for, as the page expects.
    return DocumentAsset{std::move(std::get<AssetFile>(opened)), assetMimeType(*file)};
}

}  // namespace sorvane::preview
