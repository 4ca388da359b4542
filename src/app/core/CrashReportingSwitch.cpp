/*
 * Ties the stored switch to the crash-report client. Turning the switch on passes through the same
 * checks as a launch, so without an endpoint the setting is kept but nothing starts.
 */
#include "app/core/CrashReportingSwitch.h"

#include "platform/paths/XdgPaths.h"

namespace sorvane::app {

bool isCrashReportingEnabled(const platform::UserDefaults& defaults) {
    return telemetrySwitchIsOn(defaults, kSendAnonymousCrashReportsKey);
}

void setCrashReportingEnabled(bool on, const ApplicationInfo& info, platform::UserDefaults& defaults,
                              CrashReportClient& client) {
    // Must be stored first: startCrashReporting reads the switch back and would return at once on
    // an old "off".
    defaults.setBool(kSendAnonymousCrashReportsKey, on);
    if (on) {
        startCrashReporting(info, defaults, client);
    } else if (client.isRunning()) {
        client.close();
    }
}

void startCrashReporting(const ApplicationInfo& info, const platform::UserDefaults& defaults,
                         CrashReportClient& client) {
    if (!isCrashReportingEnabled(defaults)) return;
    if (client.isRunning()) return;
    if (!info.crashReportEndpoint || trimmedWhitespace(*info.crashReportEndpoint).empty()) return;
    client.start(CrashReporterOptions{
        .endpoint = *info.crashReportEndpoint,
        .environment = "production",
        .release = info.shortVersionString.value_or("unknown"),
        .reportDirectory = platform::stateHome() / "sorvane" / "crashes",
    });
}

}  // namespace sorvane::app
