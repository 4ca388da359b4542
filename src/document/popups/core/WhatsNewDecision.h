#pragma once

#include "platform/defaults/UserDefaults.h"

#include <cstdint>
#include <string_view>

namespace sorvane::document::popups {

/// Where the highest build seen so far is kept (an integer; it never goes
/// down).
inline constexpr std::string_view kWhatsNewLastBuildKey = "Sorvane.whatsNewLastBuild";

/// Whether this launch shows What's New: only when an earlier launch stored a
/// build older than the release the panel describes (a fresh installation
/// stores its build and shows nothing). Records the newest build seen under
/// kWhatsNewLastBuildKey, writing only when that value changes; a stored
/// value that is not an integer counts as none and is overwritten.
bool shouldShowWhatsNew(platform::UserDefaults& defaults, std::int64_t currentBuild);

/// A build number as text: an optional "+" or "-" and decimal digits only,
/// within 64 bits; anything else gives 0.
std::int64_t parseBuildNumber(std::string_view text);

/// This program's build number, a constant of the build.
std::int64_t currentBuildNumber();

}  // namespace sorvane::document::popups
