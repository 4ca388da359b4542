#pragma once

#include "export/core/ExportFailure.h"

#include <cstdint>
#include <variant>

namespace sorvane::exporting {

/// The pixel size of a bitmap.
struct BitmapSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool operator==(const BitmapSize&) const = default;
};

/// The most pixels one export bitmap may hold (1 GiB of RGBA); a longer
/// document fails rather than exhausting memory.
inline constexpr std::int64_t kMaximumBitmapPixels = std::int64_t{1} << 28;

/// The longest side of a picture stored in a book, in pixels.
inline constexpr double kMaximumPictureSide = 8192;

/// The bitmap of a picture `widthPoints` × `heightPoints` drawn at `scale`
/// pixels per point, each side rounded half away from zero. A size that is
/// not finite and above 0 fails with "The document could not be rendered as
/// an image."; a scale that is not finite and above 0, a side that rounds to
/// 0 or more than `kMaximumBitmapPixels` pixels fail with "The image could
/// not be allocated.". Any thread.
std::variant<BitmapSize, ExportError> bitmapSize(double widthPoints, double heightPoints, double scale);

/// The scale a book's picture is rasterised at: twice the width it is shown
/// at (`displayWidth`), but no side above 8192 pixels. 0 when any input is
/// not finite and above 0, which `bitmapSize` refuses. Any thread.
double bookPictureScale(double width, double height, double displayWidth);

}  // namespace sorvane::exporting
