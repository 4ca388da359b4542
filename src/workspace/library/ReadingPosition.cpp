/*
 * Moves a saved scroll offset to a document whose scroll range may have changed.
 */
#include "workspace/library/ReadingPosition.h"

#include <algorithm>
#include <cmath>

namespace sorvane::workspace {

double ReadingPosition::restoredOffset(double newMaximum) const
{
    if (!std::isfinite(newMaximum) || !std::isfinite(offset) || !std::isfinite(maximum)) return 0;
    double candidate = offset;
    if (std::abs(newMaximum - maximum) >= 2) {
        // The document changed size: keep the same share of it.
        double fraction = 0;
        if (maximum > 0 && offset / maximum >= 0) fraction = std::min(offset / maximum, 1.0);
        // Offset 300 of 1000 with a new maximum of 500 has the fraction 0.3 and gives 150.
        candidate = newMaximum * fraction;
    }
    return std::clamp(candidate, 0.0, std::max(newMaximum, 0.0));
}

}  // namespace sorvane::workspace
