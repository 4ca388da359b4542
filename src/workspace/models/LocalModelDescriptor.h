#pragma once

#include "workspace/models/LocalModelRole.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::workspace {

/// One file of a model, inside its model folder (no sub-folders).
struct LocalModelFile {
    std::string name;
    std::int64_t sizeBytes = 0;
    /// 64 lower-case hexadecimal digits. Absent when the catalog does not know
    /// the published digest; the expected digest then comes from the hub.
    std::optional<std::string> sha256;

    bool operator==(const LocalModelFile&) const = default;
};

/// One downloadable model, pinned to a commit of its hub repository.
struct LocalModelDescriptor {
    LocalModelRole role = LocalModelRole::textEmbedding;
    std::string repository;  // "owner/name"
    std::string revision;    // 40 hexadecimal digits, never a branch
    std::string license;
    std::vector<LocalModelFile> files;  // in download order
    bool isOptional = false;
    /// Absent: files come from the model hub. Present: each file is fetched
    /// from this base with its name appended as one path component.
    std::optional<std::string> downloadBaseURL;

    bool operator==(const LocalModelDescriptor&) const = default;

    /// Sum of the file sizes: the denominator of download progress.
    std::int64_t totalBytes() const;

    /// The model hub's URL of `file` at the pinned revision:
    /// base / owner / name / "resolve" / revision / file name.
    std::string hubFileURL(const LocalModelFile& file) const;

    /// Where `file` is fetched from: hubFileURL, or downloadBaseURL / name.
    std::string sourceURL(const LocalModelFile& file) const;

    /// The model hub base: an https origin without path.
    static const std::string& modelHubBaseURL();
};

/// `text` as one URL path component (RFC 3986 unreserved characters kept,
/// everything else percent-encoded).
std::string encodedPathComponent(const std::string& text);

}  // namespace sorvane::workspace
