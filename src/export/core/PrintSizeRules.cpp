/*
 * Keeps the print size and scale within their limits, whatever was stored or passed in.
 */
#include "export/core/PrintSizeRules.h"

#include <algorithm>
#include <cmath>

namespace sorvane::exporting {

int printBodyPointSize(std::optional<std::int64_t> stored)
{
    if (!stored || *stored == 0) return kDefaultPrintPointSize;
    // Clamping happens in 64 bits, before the narrowing to int, so a huge stored number gives 48
    // and a negative one 6.
    return static_cast<int>(std::clamp<std::int64_t>(*stored, kMinimumPrintPointSize, kMaximumPrintPointSize));
}

int storedPrintBodyPointSize(const platform::UserDefaults* suite)
{
    return printBodyPointSize(suite ? suite->integerValue(kPrintBodyPointSizeKey) : std::nullopt);
}

void storePrintBodyPointSize(int pointSize, platform::UserDefaults* suite)
{
    if (suite) suite->set(kPrintBodyPointSizeKey, pointSize);
}

int printScalePercent(double scalingFactor)
{
    if (!std::isfinite(scalingFactor) || scalingFactor <= 0) return 100;
    const double percent = scalingFactor * 100;
    if (percent <= 50) return 50;
    // Capping before rounding keeps a huge factor within lround's range.
    return static_cast<int>(std::lround(std::min(percent, 200.0)));
}

}  // namespace sorvane::exporting
