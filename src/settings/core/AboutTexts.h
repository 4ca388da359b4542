#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace sorvane::settings {

/// "Version %@ (%@)" filled with the version and the build; each one missing
/// reads "—".
std::string aboutVersionLine(const std::optional<std::string>& version, const std::optional<std::string>& build);

/// "Never" without a date; otherwise the date in the locale's medium date and
/// short time styles. `locale` and `timeZone` (ICU names) default to the
/// process's.
std::string lastCheckedText(const std::optional<std::chrono::system_clock::time_point>& date,
                            const std::string& locale = {}, const std::string& timeZone = {});

}  // namespace sorvane::settings
