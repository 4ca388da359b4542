/*
 * Turns a scroll offset into a fraction.
 */
#include "document/core/ScrollProgress.h"

#include <algorithm>
#include <cmath>

namespace sorvane::document {

double scrollProgress(double offset, double visibleHeight, double documentHeight) {
    const double range = documentHeight - visibleHeight;
    // Tested before dividing: a zero range has no quotient, and clamp would let NaN through.
    if (!std::isfinite(offset) || !std::isfinite(range) || range <= 0) return 0;
    return std::clamp(offset / range, 0.0, 1.0);
}

}  // namespace sorvane::document
