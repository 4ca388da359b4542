#pragma once

#include "app/core/ApplicationInfo.h"
#include "app/core/CrashReporter.h"
#include "platform/defaults/UserDefaults.h"

#include <string_view>

namespace sorvane::app {

inline constexpr std::string_view kSendAnonymousCrashReportsKey = "Sorvane.sendAnonymousCrashReports";

/// The "Send anonymous crash reports" switch: on when the setting is absent
/// or not a number.
bool isCrashReportingEnabled(const platform::UserDefaults& defaults);

/// Stores the switch; on starts the client at once (startCrashReporting),
/// off closes a running client.
void setCrashReportingEnabled(bool on, const ApplicationInfo& info, platform::UserDefaults& defaults,
                              CrashReportClient& client);

/// Starts the client when the switch is on, it is not running yet and a
/// crash-report endpoint is configured (not blank). Called once at launch.
/// The report folder is $XDG_STATE_HOME/sorvane/crashes.
void startCrashReporting(const ApplicationInfo& info, const platform::UserDefaults& defaults,
                         CrashReportClient& client);

}  // namespace sorvane::app
