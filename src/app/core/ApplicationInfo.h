#pragma once

#include "platform/defaults/UserDefaults.h"

#include <optional>
#include <string>
#include <string_view>

namespace sorvane::app {

/// What the program says about itself: its version and where telemetry may
/// go. The destinations are settings with no built-in value; while one is
/// unset, nothing is sent there.
struct ApplicationInfo {
    /// The release version ("0.1.0").
    std::optional<std::string> shortVersionString;
    /// Where crash reports would be delivered; crash reporting runs only
    /// when it is set.
    std::optional<std::string> crashReportEndpoint;
    /// The analytics project token, and the analytics service's origin
    /// ("https://host[:port]") that the capture path is appended to.
    std::optional<std::string> analyticsProjectToken;
    std::optional<std::string> analyticsEndpoint;

    bool operator==(const ApplicationInfo&) const = default;
};

/// Setting keys of the destinations (string values; anything else is unset).
inline constexpr std::string_view kCrashReportEndpointKey = "Sorvane.crashReportEndpoint";
inline constexpr std::string_view kAnalyticsProjectTokenKey = "Sorvane.analyticsProjectToken";
inline constexpr std::string_view kAnalyticsEndpointKey = "Sorvane.analyticsEndpoint";

/// Setting key of the project's web address (its code-hosting page, where the
/// release notes and the project page live). No built-in value.
inline constexpr std::string_view kProjectAddressKey = "Sorvane.projectAddress";

/// The project's web address from `settings`, without a trailing slash, when
/// it is an https URL with a host; anything else counts as unset.
std::optional<std::string> projectAddress(const platform::UserDefaults& settings);

/// This build's version.
std::string applicationVersion();

/// The version of this build with the destinations read from `settings`.
ApplicationInfo applicationInfoFromSettings(const platform::UserDefaults& settings);

/// `text` without leading and trailing white space and line breaks.
std::string_view trimmedWhitespace(std::string_view text);

/// A telemetry switch stored as a setting: on when absent or not a number
/// (a string, say); a stored Boolean or number counts by its truth.
bool telemetrySwitchIsOn(const platform::UserDefaults& defaults, std::string_view key);

}  // namespace sorvane::app
