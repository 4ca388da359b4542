#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace sorvane::platform {

/// A file's time as stat gives it (seconds and nanoseconds since the epoch)
/// as a system clock time point. Nothing for a time the time point cannot
/// hold: file systems keep dates past 2262 (ext4 to 2446), and converting
/// those to nanoseconds would wrap round into the 1800s.
std::optional<std::chrono::system_clock::time_point> fileTimePoint(std::int64_t seconds, std::int64_t nanoseconds);

}  // namespace sorvane::platform
