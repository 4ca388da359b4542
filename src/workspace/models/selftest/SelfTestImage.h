#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace sorvane::workspace {

/// The model self test's picture: a 512 by 512 PNG, white, with a filled red
/// circle of diameter 240 in its middle.
struct SelfTestImage {
    static constexpr int kSide = 512;
    static constexpr double kCircleOrigin = 136;
    static constexpr double kCircleDiameter = 240;

    /// The PNG bytes. Throws MediaExtractionError::cannotDecodeFrame(-1) when
    /// the picture cannot be drawn or encoded.
    static std::string encode();

    /// Writes the PNG to `file` in one step. Throws what encode() throws, or
    /// std::system_error with the file system's error when the file cannot be
    /// written.
    static void write(const std::filesystem::path& file);
};

}  // namespace sorvane::workspace
