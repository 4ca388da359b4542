#pragma once

#include <string>

namespace sorvane::platform {

// Numbers written into CSS, scripts, JSON and SQL. None of these read the C
// or C++ locale, so a German desktop still gets "1.25", never "1,25".
// Values that are not finite are written as "0": none of those languages
// accepts "nan" or "inf" in the places we write numbers.

/// Fixed notation with exactly `decimals` digits after the point, rounded as
/// printf("%.Nf") rounds in the C locale: formatFixed(1.0/3, 3) == "0.333".
std::string formatFixed(double value, int decimals);

/// The shortest text that reads back as the same double, in plain decimal
/// notation (never an exponent): 1.5 -> "1.5", 2.0 -> "2", 1e21 -> "1000000000000000000000".
std::string formatShortest(double value);

/// As formatShortest, but a whole number keeps one decimal: 14 -> "14.0",
/// 1.5 -> "1.5" (the form CSS metrics are written in).
std::string formatShortestKeepingPoint(double value);

/// A whole number in decimal.
std::string formatInteger(long long value);

}  // namespace sorvane::platform
