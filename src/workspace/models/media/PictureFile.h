#pragma once

#include "workspace/models/media/VideoFrameReader.h"

#include <filesystem>
#include <optional>

namespace sorvane::workspace {

/// The first image of a picture file as RGB, transparency laid over white;
/// nothing when it cannot be decoded. GdkPixbuf without a display.
std::optional<RgbImage> readPictureFile(const std::filesystem::path& path);

struct PictureSize {
    int width = 0;
    int height = 0;
};

/// The size a picture file's header gives, read without decoding its pixels;
/// nothing when the format is not known.
std::optional<PictureSize> readPictureSize(const std::filesystem::path& path);

}  // namespace sorvane::workspace
