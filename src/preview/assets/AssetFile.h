#pragma once

#include "platform/files/UniqueFd.h"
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

/// Opens `path` read-only, close-on-exec and non-blocking (so that a FIFO
/// never waits for a writer), and accepts it only when the opened file is a
/// regular file: a FIFO, a device such as /dev/zero or a folder gives
/// fileDoesNotExist, as does a file that cannot be opened. Symbolic links in
/// the last component are not followed: callers pass resolved paths. Any
/// thread.
std::variant<AssetFile, AssetRequestError> openAssetFile(const std::filesystem::path& path);

/// The MIME type of a file by its name, from the system's shared MIME
/// database ("font/woff2" for .woff2 whatever the database says);
/// "application/octet-stream" when the name tells nothing. Any thread.
std::string assetMimeType(const std::filesystem::path& path);

}  // namespace sorvane::preview
