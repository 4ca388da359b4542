#pragma once

#include <cstdint>
#include <vector>

namespace sorvane::preview {

/// A bitmap: 8-bit red, green, blue and alpha per pixel (alpha not
/// premultiplied), rows top to bottom without padding, so `pixels` holds
/// pixelWidth × pixelHeight × 4 bytes.
struct SnapshotPicture {
    std::int64_t pixelWidth = 0;
    std::int64_t pixelHeight = 0;
    std::vector<std::uint8_t> pixels;

    bool operator==(const SnapshotPicture&) const = default;

    /// True when the pixel buffer has the size the dimensions call for.
    bool isWellFormed() const;
};

}  // namespace sorvane::preview
