#pragma once

#include <chrono>

namespace sorvane::workspace {

/// A point in time as seconds (with fraction) since 2001-01-01 00:00:00 UTC,
/// the form summary records store. Kept as the double itself so that a value
/// read back from a cache file is the same instant that was written.
struct SummaryTimestamp {
    /// Seconds between the Unix epoch and 2001-01-01 00:00:00 UTC.
    static constexpr double kUnixOffset = 978307200.0;

    double secondsSince2001 = 0;

    static SummaryTimestamp fromUnixSeconds(double unixSeconds) { return {unixSeconds - kUnixOffset}; }
    static SummaryTimestamp fromTimePoint(std::chrono::system_clock::time_point time)
    {
        return fromUnixSeconds(std::chrono::duration<double>(time.time_since_epoch()).count());
    }
    static SummaryTimestamp now() { return fromTimePoint(std::chrono::system_clock::now()); }

    double unixSeconds() const { return secondsSince2001 + kUnixOffset; }

    bool operator==(const SummaryTimestamp&) const = default;
};

}  // namespace sorvane::workspace
