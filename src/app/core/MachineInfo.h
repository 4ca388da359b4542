#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sorvane::app {

/// The processor architecture as the kernel names it ("x86_64", "aarch64").
std::string machineArchitecture();

/// The major number of the running kernel's release ("6.1.0-18-amd64" → 6);
/// nothing when it cannot be read.
std::optional<int> operatingSystemMajorVersion();

/// The region of a POSIX locale name ("de_CH.UTF-8@euro" → "CH"); nothing for
/// "C", "POSIX" or a name without a region.
std::optional<std::string> localeRegionFromName(std::string_view name);

/// The region of the user's locale (LC_ALL, else LC_MESSAGES, else LANG).
std::optional<std::string> currentLocaleRegion();

}  // namespace sorvane::app
