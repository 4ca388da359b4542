/*
 * Reads the architecture and kernel version from uname and the user's region from the locale
 * environment variables. Failure comes back as "unknown" or as nothing, and no result is cached,
 * so each call asks again.
 */
#include "app/core/MachineInfo.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <sys/utsname.h>

namespace sorvane::app {

std::string machineArchitecture() {
    struct utsname name{};
    if (::uname(&name) != 0) return "unknown";
    return name.machine;
}

std::optional<int> operatingSystemMajorVersion() {
    struct utsname name{};
    if (::uname(&name) != 0) return std::nullopt;
    const std::string_view release = name.release;
    int major = 0;
    // Parsing stops at the first character that is no digit, so "6.1.0-18-amd64" gives 6. A
    // release without a leading digit, or with a number too large for int, sets the error and
    // yields nothing.
    const auto [end, error] = std::from_chars(release.data(), release.data() + release.size(), major);
    if (error != std::errc() || end == release.data()) return std::nullopt;
    return major;
}

std::optional<std::string> localeRegionFromName(std::string_view name) {
    // Cuts the encoding and modifier: "de_CH.UTF-8@euro" becomes "de_CH". With neither, the search
    // gives npos and the whole name stays.
    name = name.substr(0, name.find_first_of(".@"));
    const auto separator = name.find('_');
    if (separator == std::string_view::npos) return std::nullopt;
    const std::string_view region = name.substr(separator + 1);
    const bool letters = region.size() == 2 && std::isalpha(static_cast<unsigned char>(region[0])) &&
                         std::isalpha(static_cast<unsigned char>(region[1]));
    const bool digits = region.size() == 3 && std::isdigit(static_cast<unsigned char>(region[0])) &&
                        std::isdigit(static_cast<unsigned char>(region[1])) &&
                        std::isdigit(static_cast<unsigned char>(region[2]));
    if (!letters && !digits) return std::nullopt;
    std::string result(region);
    for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

std::optional<std::string> currentLocaleRegion() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // The first variable that is set and not empty decides, even without a region: LC_ALL=C
        // gives nothing whatever LANG says.
        if (value && *value) return localeRegionFromName(value);
    }
    return std::nullopt;
}

}  // namespace sorvane::app
