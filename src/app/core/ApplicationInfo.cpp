/*
 * Turns stored settings into what the program states about itself and decides whether a telemetry
 * switch is on. The telemetry destinations are passed through as stored, while the project address
 * is trimmed, parsed with GLib and refused unless it qualifies. The functions keep no state of
 * their own, so a changed setting shows at the next call.
 */
#include "app/core/ApplicationInfo.h"

#include <glib.h>

#include <memory>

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

std::optional<std::string> projectAddress(const platform::UserDefaults& settings) {
    auto stored = settings.stringValue(kProjectAddressKey);
    if (!stored) return std::nullopt;
    std::string text(trimmedWhitespace(*stored));
    std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr),
                                                     &g_uri_unref);
    // Text without a scheme fails to parse and counts as unset; the scheme itself may be in any
    // letter case.
    if (!uri || g_ascii_strcasecmp(g_uri_get_scheme(uri.get()), "https") != 0) return std::nullopt;
    const char* host = g_uri_get_host(uri.get());
    if (host == nullptr || *host == '\0' || g_uri_get_userinfo(uri.get()) != nullptr) return std::nullopt;
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

std::string_view trimmedWhitespace(std::string_view text) {
    constexpr std::string_view kWhitespace = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(kWhitespace);
    // Blank text must leave here, because substr throws when asked to start at npos.
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kWhitespace);
    return text.substr(first, last - first + 1);
}

bool telemetrySwitchIsOn(const platform::UserDefaults& defaults, std::string_view key) {
    const auto value = defaults.object(key);
    if (!value) return true;
    if (value->is_boolean()) return value->get<bool>();
    // Zero is off and any other number on, but the string "0" is not a number and leaves the
    // switch on.
    if (value->is_number_integer() || value->is_number_unsigned()) return value->get<std::int64_t>() != 0;
    if (value->is_number_float()) return value->get<double>() != 0.0;
    return true;
}

}  // namespace sorvane::app
