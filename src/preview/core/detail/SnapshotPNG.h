#pragma once

#include "preview/core/SnapshotPicture.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane::preview::detail {

// The PNG form of a snapshot: the picture plus one text chunk with the
// keyword "Description". libpng does the coding; any thread.

/// The PNG bytes of a well-formed picture with `description` (ASCII) as a
/// tEXt "Description" chunk ahead of the image data; nothing when the
/// picture is not well formed or libpng fails.
std::optional<std::string> encodeSnapshotPNG(const SnapshotPicture& picture, std::string_view description);

/// What readSnapshotPNG found.
struct SnapshotPNGContents {
    /// The first "Description" text (tEXt, zTXt or iTXt) ahead of the image
    /// data.
    std::optional<std::string> description;
    /// The pixels as 8-bit RGBA, when they were asked for and decoded.
    std::optional<SnapshotPicture> picture;
};

/// Reads a PNG file's description and, only when `decodePixels` answers true
/// for it, the pixels. Nothing for a file that cannot be opened or is no PNG
/// of sensible size (at most 16,384 pixels a side and 64 Mi pixels). Blocking.
std::optional<SnapshotPNGContents> readSnapshotPNG(const std::filesystem::path& path,
                                                   const std::function<bool(const std::string&)>& decodePixels);

}  // namespace sorvane::preview::detail
