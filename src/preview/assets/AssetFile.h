#pragma once

#include "platform/files/UniqueFd.h"
#include "preview/assets/AssetPathPolicy.h"
#include "preview/assets/AssetRequestError.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

namespace sorvane::preview {

/// A document file opened for streaming to a page.
struct AssetFile {
    platform::UniqueFd fd;
    std::uint64_t size = 0;
};

/// The largest document file a page gets: far above any picture or clip a
/// note shows, and a bound on what the web process buffers for one request.
inline constexpr std::uint64_t kDocumentAssetSizeLimit = std::uint64_t{256} << 20;

/// Opens `path` read-only, close-on-exec and non-blocking (so that a FIFO
/// never waits for a writer), and accepts it only when the opened file is a
/// regular file: a FIFO, a device such as /dev/zero or a folder gives
/// fileDoesNotExist, as does a file that cannot be opened; a file above
/// kDocumentAssetSizeLimit gives notPermitted. Symbolic links in the last
/// component are not followed: callers pass resolved paths. Any thread.
std::variant<AssetFile, AssetRequestError> openAssetFile(const std::filesystem::path& path);

/// openAssetFile() for `resolved` (a path resolveDocumentAsset() gave), opened
/// below the root of `roots` it lies under: a folder on the way that was
/// swapped for a symbolic link since the path was resolved gives
/// notPermitted, never a file outside the roots. Any thread.
std::variant<AssetFile, AssetRequestError> openDocumentAsset(const std::filesystem::path& resolved,
                                                             const AssetRoots& roots);

/// The MIME type of a file by its name, from the system's shared MIME
/// database ("font/woff2" for .woff2 whatever the database says);
/// "application/octet-stream" when the name tells nothing. Any thread.
std::string assetMimeType(const std::filesystem::path& path);

}  // namespace sorvane::preview
