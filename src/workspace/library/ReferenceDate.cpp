/*
 * Converts between system clock times and seconds since 2001 by shifting through the Unix epoch.
 */
#include "workspace/library/ReferenceDate.h"

#include <chrono>
#include <cmath>

namespace sorvane::workspace {

double referenceSeconds(LibraryDate date)
{
    const std::chrono::duration<double> sinceUnix = date.time_since_epoch();
    return sinceUnix.count() - kReferenceDateUnixSeconds;
}

LibraryDate dateFromReferenceSeconds(double seconds)
{
    using Duration = LibraryDate::duration;
    const std::chrono::duration<double> sinceUnix(seconds + kReferenceDateUnixSeconds);
    // Ticks stay a double until the range is checked, because casting an out-of-range double to an
    // integer is undefined.
    const double ticks = std::chrono::duration_cast<std::chrono::duration<double, Duration::period>>(sinceUnix).count();
    if (std::isnan(ticks)) return LibraryDate{};
    if (ticks <= static_cast<double>(Duration::min().count())) return LibraryDate::min();
    // The maximum may round up as a double, so equality saturates too.
    if (ticks >= static_cast<double>(Duration::max().count())) return LibraryDate::max();
    return LibraryDate(Duration(static_cast<Duration::rep>(ticks)));
}

double referenceSecondsNow() { return referenceSeconds(std::chrono::system_clock::now()); }

}  // namespace sorvane::workspace
