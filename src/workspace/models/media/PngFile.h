#pragma once

#include "workspace/models/media/VideoFrameReader.h"

#include <filesystem>

namespace sorvane::workspace {

/// Writes `image` as an 8-bit RGB PNG; false when the file cannot be written.
bool writePngFile(const RgbImage& image, const std::filesystem::path& path);

}  // namespace sorvane::workspace
