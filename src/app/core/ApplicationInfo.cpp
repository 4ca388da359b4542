#include "app/core/ApplicationInfo.h"

namespace sorvane::app {

std::string applicationVersion() { return SORVANE_APP_VERSION; }

ApplicationInfo applicationInfoFromSettings(const platform::UserDefaults& settings) {
    return ApplicationInfo{
        .shortVersionString = applicationVersion(),
        .crashReportEndpoint = settings.stringValue(kCrashReportEndpointKey),
        .analyticsProjectToken = settings.stringValue(kAnalyticsProjectTokenKey),
        .analyticsEndpoint = settings.stringValue(kAnalyticsEndpointKey),
    };
}

std::string_view trimmedWhitespace(std::string_view text) {
    constexpr std::string_view kWhitespace = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(kWhitespace);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kWhitespace);
    return text.substr(first, last - first + 1);
}

bool telemetrySwitchIsOn(const platform::UserDefaults& defaults, std::string_view key) {
    const auto value = defaults.object(key);
    if (!value) return true;
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_number_integer() || value->is_number_unsigned()) return value->get<std::int64_t>() != 0;
    if (value->is_number_float()) return value->get<double>() != 0.0;
    return true;
}

}  // namespace sorvane::app
