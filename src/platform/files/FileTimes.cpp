/*
 * Converts a stat time to a clock time point, checking the range in whole seconds before anything
 * is scaled to a finer unit.
 */
#include "platform/files/FileTimes.h"

namespace sorvane::platform {

std::optional<std::chrono::system_clock::time_point> fileTimePoint(std::int64_t seconds, std::int64_t nanoseconds)
{
    using Clock = std::chrono::system_clock;
    // A second short of each end, so that the nanoseconds still fit.
    constexpr auto latest = std::chrono::floor<std::chrono::seconds>(Clock::duration::max()).count() - 1;
    constexpr auto earliest = std::chrono::ceil<std::chrono::seconds>(Clock::duration::min()).count() + 1;
    // With a nanosecond clock the maximum is about 9223372036.85 s, so `latest` is 9223372035 and
    // 999999999 ns more still fit.
    if (seconds < earliest || seconds > latest) return std::nullopt;
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(seconds) +
                                                                         std::chrono::nanoseconds(nanoseconds)));
}

}  // namespace sorvane::platform
