#pragma once

#include "workspace/models/media/VideoFrameReader.h"

#include <filesystem>
#include <optional>

namespace sorvane::workspace {

/// The first image of a picture file as RGB, transparency laid over white;
/// nothing when it cannot be decoded. GdkPixbuf without a display.
std::optional<RgbImage> readPictureFile(const std::filesystem::path& path);

}  // namespace sorvane::workspace
