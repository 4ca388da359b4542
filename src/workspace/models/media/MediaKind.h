#pragma once

#include <filesystem>

namespace sorvane::workspace {

enum class MediaKind { image, video };

/// The kind of a media file from its name's extension, through the system's
/// content types; audio takes the video path. Throws
/// MediaExtractionError::unsupportedFormat with the lower-cased extension.
MediaKind mediaKindOf(const std::filesystem::path& file);

}  // namespace sorvane::workspace
