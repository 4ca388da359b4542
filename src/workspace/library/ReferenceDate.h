#pragma once

#include "workspace/library/LibraryFile.h"

namespace sorvane::workspace {

/// Stored documents write points in time as seconds (with fraction) since
/// 2001-01-01 00:00:00 UTC; values keep them as such doubles and convert
/// only where they meet system clock time.
inline constexpr double kReferenceDateUnixSeconds = 978307200.0;

/// Seconds since 2001 of a system clock time.
double referenceSeconds(LibraryDate date);
/// The system clock time of seconds since 2001, saturated at the clock's range.
LibraryDate dateFromReferenceSeconds(double seconds);
/// Seconds since 2001 of the current time.
double referenceSecondsNow();

}  // namespace sorvane::workspace
