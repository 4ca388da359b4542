/*
 * Sends a usage event when the user's switch is on and the current UTC day differs from the stored
 * one. captureDailyUsagePing is the gate: it checks switch and day, derives endpoint and payload,
 * then stores the day and passes the request to the transport. The day and the installation
 * identifier are kept in the user defaults, which carry the state from one call to the next.
 */
#include "app/core/UsagePing.h"

#include "app/core/MachineInfo.h"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <memory>

namespace sorvane::app {

namespace {

bool isLoopbackHost(std::string_view host) {
    return host == "127.0.0.1" || host == "::1" || host == "localhost";
}

}  // namespace

bool isUsageAnalyticsEnabled(const platform::UserDefaults& defaults) {
    return telemetrySwitchIsOn(defaults, kShareAnonymousUsageAnalyticsKey);
}

void setUsageAnalyticsEnabled(bool on, const ApplicationInfo& info, platform::UserDefaults& defaults,
                              WallClock::time_point now, UsagePingTransport& transport) {
    // The switch must be stored before the capture, which reads it back and would otherwise do
    // nothing.
    defaults.setBool(kShareAnonymousUsageAnalyticsKey, on);
    if (on) captureDailyUsagePing(info, defaults, now, transport);
}

std::int64_t usageDayNumber(WallClock::time_point now) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count();
    // Integer division truncates toward zero, so times before 1970 are rounded down by hand: -1
    // gives -((1 + 86399) / 86400) = -1, and -86401 gives -2. On the other side, 86399 gives 0 and
    // 86400 gives 1.
    return seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
}

bool isUsageCaptureDue(WallClock::time_point now, const platform::UserDefaults& defaults) {
    const auto stored = defaults.object(kAnalyticsLastCaptureDayKey);
    // A missing or non-integer value counts as due; the next capture then overwrites it with a
    // proper day number.
    if (!stored || !(stored->is_number_integer() || stored->is_number_unsigned())) return true;
    // Tests for a different day rather than a later one, so a stored day in the future, left by a
    // clock since set back, does not block captures.
    return stored->get<std::int64_t>() != usageDayNumber(now);
}

void markUsageCaptured(WallClock::time_point now, platform::UserDefaults& defaults) {
    defaults.setInteger(kAnalyticsLastCaptureDayKey, usageDayNumber(now));
}

bool isUuidString(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The dashes give the 8-4-4-4-12 layout. Hex digits of either case pass, and the version
        // digit is not checked.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

std::string usageAnalyticsInstallationID(platform::UserDefaults& defaults) {
    // A well-formed stored identifier is returned as it is, so it stays the same between calls; a
    // missing or malformed one is replaced and saved below.
    if (auto stored = defaults.stringValue(kAnalyticsInstallationIDKey); stored && isUuidString(*stored)) return *stored;
    std::unique_ptr<char, decltype(&g_free)> fresh(g_uuid_string_random(), &g_free);
    std::string identifier(fresh.get());
    for (char& c : identifier) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    defaults.setString(kAnalyticsInstallationIDKey, identifier);
    return identifier;
}

std::optional<std::string> usagePingEndpointURL(std::string_view origin) {
    const std::string text(trimmedWhitespace(origin));
    GUri* parsed = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!parsed) return std::nullopt;
    // Owns the parsed URI and releases it on every return from here; the plain pointer stays valid
    // for the reads below.
    std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(parsed, &g_uri_unref);
    const std::string scheme = g_uri_get_scheme(parsed) ? g_uri_get_scheme(parsed) : "";
    const std::string host = g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
    if (host.empty() || g_uri_get_userinfo(parsed)) return std::nullopt;
    if (scheme != "https" && !(scheme == "http" && isLoopbackHost(host))) return std::nullopt;
    // Rebuilt from scheme, host and port, so a path, query or fragment in the origin is dropped. A
    // colon in the host means an IPv6 address, which needs its brackets back: "::1" becomes
    // "[::1]".
    std::string url = scheme + "://" + (host.find(':') != std::string::npos ? "[" + host + "]" : host);
    // GLib reports -1 when the origin names no port, and then none is added.
    if (const int port = g_uri_get_port(parsed); port > 0) url += ":" + std::to_string(port);
    url += kAnalyticsCapturePath;
    return url;
}

std::optional<std::string> usagePingPayload(std::string_view projectToken, std::string_view installationID,
                                            std::string_view appVersion, std::optional<int> systemMajorVersion,
                                            std::string_view architecture, std::string_view localeRegion) {
    nlohmann::json properties{
        {"$geoip_disable", true},
        {"$process_person_profile", false},
        {"app_version", appVersion},
        // The running kernel's major version and the machine's architecture.
        {"os_major_version", systemMajorVersion ? nlohmann::json(*systemMajorVersion) : nlohmann::json(nullptr)},
        {"architecture", architecture},
        {"locale_region", localeRegion},
    };
    nlohmann::json event{
        {"api_key", projectToken},
        {"event", "app became active"},
        {"distinct_id", installationID},
        {"properties", std::move(properties)},
    };
    try {
        // dump() throws when a string is not valid UTF-8; the caller then gets nothing and sends
        // nothing.
        return event.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

void captureDailyUsagePing(const ApplicationInfo& info, platform::UserDefaults& defaults, WallClock::time_point now,
                           UsagePingTransport& transport) {
    // Comes first so that no identifier is created or stored while the switch is off or the day is
    // already done.
    if (!isUsageAnalyticsEnabled(defaults) || !isUsageCaptureDue(now, defaults)) return;
    if (!info.analyticsProjectToken || !info.analyticsEndpoint) return;
    const auto endpoint = usagePingEndpointURL(*info.analyticsEndpoint);
    if (!endpoint) return;

    const std::string installationID = usageAnalyticsInstallationID(defaults);
    const std::string version = info.shortVersionString.value_or("unknown");
    const std::string region = currentLocaleRegion().value_or("unknown");

    const std::string_view token = trimmedWhitespace(*info.analyticsProjectToken);
    if (!token.starts_with(kAnalyticsProjectTokenPrefix)) return;
    if (!isUuidString(installationID)) return;

    auto body = usagePingPayload(token, installationID, version, operatingSystemMajorVersion(),
                                 machineArchitecture(), region);
    if (!body) return;

    // The day is marked only after every check has passed, so an early return above leaves it open
    // for a later call. Marking comes before sending and the outcome is not examined here, so a
    // failed request is not repeated that day.
    markUsageCaptured(now, defaults);
    transport.send(UsagePingRequest{.url = *endpoint, .body = std::move(*body), .timeout = std::chrono::seconds(60)});
}

}  // namespace sorvane::app
