#pragma once

#include "preview/assets/AssetFile.h"
#include "preview/assets/AssetPathPolicy.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace sorvane::preview {

/// A page library's bytes, shared with the process-wide cache.
struct VendorAsset {
    std::shared_ptr<const std::string> bytes;
    std::string mimeType;
};

/// A document file, opened and checked, to be streamed.
struct DocumentAsset {
    AssetFile file;
    std::string mimeType;
};

using AssetReply = std::variant<VendorAsset, DocumentAsset, AssetRequestError>;

/// The md-asset state of one web view: the page's base (the md-asset URL of
/// the document's folder) and the other folders its files may come from.
/// Written by the owner on the main thread, read by requests on any thread;
/// every access takes the scheme's lock.
class MarkdownAssetScheme {
public:
    /// `vendorFolder`: where page libraries are read from, absolute (the
    /// installed resource folder's Vendor/ unless a test says otherwise).
    explicit MarkdownAssetScheme(std::filesystem::path vendorFolder);
    MarkdownAssetScheme();

    /// The page's base URL; nothing until the owner sets it. While it is
    /// nothing no document file is served.
    std::optional<std::string> baseURL() const;
    void setBaseURL(std::optional<std::string> baseURL);

    /// Further folders whose files the page may load (the document's project
    /// folder, the open library's root); nothing for none.
    void setProjectFolder(std::optional<std::filesystem::path> folder);
    void setLibraryRoot(std::optional<std::filesystem::path> folder);

    /// What a request sees: the state when it started.
    struct Snapshot {
        std::optional<std::string> baseURL;
        AssetRoots roots;
        std::filesystem::path vendorFolder;
    };
    Snapshot snapshot() const;

    /// Answers one request URL against a snapshot: a known page library from
    /// memory (read once), else a document file under the snapshot's roots,
    /// opened without blocking; else the error. Blocking only on the first
    /// read of a library; any thread.
    static AssetReply serve(std::string_view requestURL, const Snapshot& snapshot);

private:
    mutable std::mutex mutex_;
    std::optional<std::string> baseURL_;
    std::optional<std::filesystem::path> projectFolder_;
    std::optional<std::filesystem::path> libraryRoot_;
    const std::filesystem::path vendorFolder_;
};

}  // namespace sorvane::preview
