/*
 * Works out pixel sizes for export bitmaps and the scale for book pictures, refusing bad input
 * before any cast to an integer.
 */
#include "export/core/BitmapSize.h"

#include <algorithm>
#include <cmath>

namespace sorvane::exporting {

namespace {
bool finitePositive(double value) { return std::isfinite(value) && value > 0; }
}  // namespace

std::variant<BitmapSize, ExportError> bitmapSize(double widthPoints, double heightPoints, double scale)
{
    if (!finitePositive(widthPoints) || !finitePositive(heightPoints))
        return exportError(ExportFailure::notRendered);
    if (!finitePositive(scale)) return exportError(ExportFailure::notAllocated);
    // Checked in doubles first: the products may not fit in an integer.
    const double width = std::round(widthPoints * scale);
    const double height = std::round(heightPoints * scale);
    // An infinite product fails here too. With both sides at least 1 and their product at most
    // 2^28, each side fits the casts below.
    if (!(width >= 1) || !(height >= 1) || width * height > static_cast<double>(kMaximumBitmapPixels))
        return exportError(ExportFailure::notAllocated);
    return BitmapSize{static_cast<std::int64_t>(width), static_cast<std::int64_t>(height)};
}

double bookPictureScale(double width, double height, double displayWidth)
{
    if (!finitePositive(width) || !finitePositive(height) || !finitePositive(displayWidth)) return 0;
    // A 4000 × 1000 picture shown 600 wide gets min(2.048, 0.3) = 0.3, so 1200 × 300 pixels.
    return std::min(kMaximumPictureSide / std::max(width, height), 2 * displayWidth / width);
}

}  // namespace sorvane::exporting
