#pragma once

#include "platform/defaults/UserDefaults.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace sorvane::exporting {

/// The body font size last chosen for printing, in points (standard suite).
inline constexpr std::string_view kPrintBodyPointSizeKey = "PrintBodyPointSize";
inline constexpr int kMinimumPrintPointSize = 6;
inline constexpr int kMaximumPrintPointSize = 48;
inline constexpr int kDefaultPrintPointSize = 12;

/// A stored body size as it is used: absent or 0 gives 12, anything else is
/// clamped to 6...48.
int printBodyPointSize(std::optional<std::int64_t> stored);

/// `printBodyPointSize` of the value under "PrintBodyPointSize" in `suite`
/// (null: the default). Main thread.
int storedPrintBodyPointSize(const platform::UserDefaults* suite);

/// Stores `pointSize` under "PrintBodyPointSize" in `suite`. Main thread.
void storePrintBodyPointSize(int pointSize, platform::UserDefaults* suite);

/// The scale row's percentage for a print scaling factor: 50 at or below
/// 0.5, 200 at most, rounded half away from zero; 100 for a factor that is
/// not finite and above 0.
int printScalePercent(double scalingFactor);

}  // namespace sorvane::exporting
