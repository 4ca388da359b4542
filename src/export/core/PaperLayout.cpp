/*
 * Computes the body width for a paper and rejects one with no room left.
 */
#include "export/core/PaperLayout.h"

#include <cmath>

namespace sorvane::exporting {

namespace {
// Left and right margins of the printed page together, in points.
constexpr double kHorizontalMargins = 108;
constexpr double kCSSPixelsPerPoint = 96.0 / 72.0;
}  // namespace

PaperLayout PaperLayout::make(double paperWidthPoints, double scalingFactor, int pointSize)
{
    const double scale = std::isfinite(scalingFactor) && scalingFactor > 0 ? scalingFactor : 1;
    // Paper 612 points wide leaves 504, or 672 pixels at scale 1. At scale 2 the width is 336,
    // which the zoom brings back to 672.
    return PaperLayout{(paperWidthPoints - kHorizontalMargins) / scale * kCSSPixelsPerPoint, pointSize, scale};
}

std::variant<PaperLayout, ExportError> PaperLayout::checked() const
{
    if (std::isfinite(width) && width > 0) return *this;
    return exportError(ExportFailure::noPrintableArea);
}

}  // namespace sorvane::exporting
