/*
 * Limits, compares and steps zoom values with stateless functions; stepping relies on the step
 * table being ascending.
 */
#include "preview/core/PageZoom.h"

#include <algorithm>
#include <cmath>

namespace sorvane::preview {

double clampPageZoom(double zoom) {
    // Clamping would let NaN through; infinity also becomes 1.0 here, not the maximum.
    if (!std::isfinite(zoom)) return 1.0;
    return std::clamp(zoom, kMinimumPageZoom, kMaximumPageZoom);
}

bool sameZoom(double a, double b) { return std::abs(a - b) <= kZoomTolerance; }

double nextZoomStep(bool larger, double current) {
    if (larger) {
        for (double step : kZoomSteps) {
            // From 1.0995 the step 1.1 lies within the tolerance, so the result is 1.25.
            if (current + kZoomTolerance < step) return step;
        }
        return kMaximumPageZoom;
    }
    for (auto step = kZoomSteps.rbegin(); step != kZoomSteps.rend(); ++step) {
        if (*step < current - kZoomTolerance) return *step;
    }
    return kMinimumPageZoom;
}

std::size_t nearestZoomStepIndex(double zoom) {
    std::size_t best = 0;
    for (std::size_t index = 1; index < kZoomSteps.size(); ++index) {
        if (std::abs(kZoomSteps[index] - zoom) < std::abs(kZoomSteps[best] - zoom)) best = index;
    }
    return best;
}

}  // namespace sorvane::preview
