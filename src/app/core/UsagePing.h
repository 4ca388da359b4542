#pragma once

#include "app/core/ApplicationInfo.h"
#include "app/core/UsagePingTransport.h"
#include "platform/defaults/UserDefaults.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane::app {

// The daily usage ping: at most one anonymous event per UTC day, sent when the
// application becomes active (or the switch is turned on), carrying a random
// installation identifier, the version, the system's major version, the
// architecture and the locale's region; nothing about documents. Nothing is
// sent while the analytics endpoint or project token is unset. Main thread.

inline constexpr std::string_view kShareAnonymousUsageAnalyticsKey = "Sorvane.shareAnonymousUsageAnalytics";
inline constexpr std::string_view kAnalyticsInstallationIDKey = "Sorvane.analyticsInstallationID";
inline constexpr std::string_view kAnalyticsLastCaptureDayKey = "Sorvane.analyticsLastCaptureDay";
/// Every valid project token of the analytics service begins with this.
inline constexpr std::string_view kAnalyticsProjectTokenPrefix = "phc_";
inline constexpr std::string_view kAnalyticsCapturePath = "/i/v0/e/";

using WallClock = std::chrono::system_clock;

/// The "Share anonymous usage analytics" switch: on when absent or not a number.
bool isUsageAnalyticsEnabled(const platform::UserDefaults& defaults);

/// Stores the switch; on sends today's event at once when it is due.
void setUsageAnalyticsEnabled(bool on, const ApplicationInfo& info, platform::UserDefaults& defaults,
                              WallClock::time_point now, UsagePingTransport& transport);

/// Sends today's event when the switch is on, none was sent this UTC day and
/// the destination is configured. The day is marked before the request goes
/// out, so a failed send is not retried the same day; a check that fails
/// earlier leaves the day unmarked.
void captureDailyUsagePing(const ApplicationInfo& info, platform::UserDefaults& defaults, WallClock::time_point now,
                           UsagePingTransport& transport);

/// Days since 1970-01-01 UTC, rounded down.
std::int64_t usageDayNumber(WallClock::time_point now);

/// True unless the stored day is an integer equal to today's.
bool isUsageCaptureDue(WallClock::time_point now, const platform::UserDefaults& defaults);

/// Stores today's day number.
void markUsageCaptured(WallClock::time_point now, platform::UserDefaults& defaults);

/// The stored identifier when it is a UUID (returned exactly as stored);
/// otherwise a new random lower-case UUID, stored and returned.
std::string usageAnalyticsInstallationID(platform::UserDefaults& defaults);

/// True for the 8-4-4-4-12 hexadecimal form, in either case.
bool isUuidString(std::string_view text);

/// The capture URL for a configured origin: "https://host[:port]" plus the
/// capture path. Plain http is accepted only for a loopback host, so events
/// never cross a network unencrypted. Nothing for anything else.
std::optional<std::string> usagePingEndpointURL(std::string_view origin);

/// The event's JSON text; nothing when it cannot be serialised (text that is
/// not UTF-8).
std::optional<std::string> usagePingPayload(std::string_view projectToken, std::string_view installationID,
                                            std::string_view appVersion, std::optional<int> systemMajorVersion,
                                            std::string_view architecture, std::string_view localeRegion);

}  // namespace sorvane::app
