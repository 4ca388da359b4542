#pragma once

#include <array>
#include <cstddef>

namespace sorvane::preview {

// ---- Page zoom ---------------------------------------------------------------
//
// The preview scales its page with the web view's zoom level, never by font
// sizes. Zooms within kZoomTolerance of each other count as equal.

inline constexpr double kMinimumPageZoom = 0.5;
inline constexpr double kMaximumPageZoom = 3.0;
inline constexpr double kZoomTolerance = 0.001;

/// The zoom commands' steps, ascending.
inline constexpr std::array<double, 13> kZoomSteps = {0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.1,
                                                      1.25, 1.5, 1.75, 2.0, 2.5, 3.0};

/// A requested zoom made valid: 1.0 for a value that is not finite, else
/// limited to 0.5 ... 3.0.
double clampPageZoom(double zoom);

/// |a - b| <= kZoomTolerance.
bool sameZoom(double a, double b);

/// The step after `current` in the chosen direction: the first step more
/// than the tolerance above (larger) or below it; 3.0 or 0.5 when there is
/// none.
double nextZoomStep(bool larger, double current);

/// The index of the step nearest to `zoom`; a tie keeps the lower index.
std::size_t nearestZoomStepIndex(double zoom);

}  // namespace sorvane::preview
