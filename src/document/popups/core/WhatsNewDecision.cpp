/*
 * Decides at launch whether the What's New panel appears, and works out the build number to decide
 * with. The stored build is read, compared with kWhatsNewBuild and then raised, so a true answer
 * is not repeated: the next call finds the raised record.
 */
#include "document/popups/core/WhatsNewDecision.h"

#include "document/popups/core/WhatsNewRelease.h"

#include <algorithm>
#include <charconv>
#include <optional>

#ifndef SORVANE_BUILD_NUMBER
#define SORVANE_BUILD_NUMBER "71"
#endif

namespace sorvane::document::popups {

bool shouldShowWhatsNew(platform::UserDefaults& defaults, std::int64_t currentBuild) {
    std::optional<std::int64_t> stored;
    if (const auto value = defaults.object(kWhatsNewLastBuildKey); value && value->is_number_integer()) {
        if (value->is_number_unsigned()) {
            const auto unsignedValue = value->get<std::uint64_t>();
            // A value above INT64_MAX counts as none, since the cast would turn it negative and
            // make it look like an old build.
            if (unsignedValue <= std::uint64_t(INT64_MAX)) stored = std::int64_t(unsignedValue);
        } else {
            stored = value->get<std::int64_t>();
        }
    }
    const bool show = stored && *stored < kWhatsNewBuild;
    // Showing stores at least kWhatsNewBuild, so a build number parsed as 0 cannot bring the panel
    // back: stored 70 with build 0 records 71.
    const std::int64_t record = show ? std::max(currentBuild, kWhatsNewBuild) : std::max(currentBuild, stored.value_or(0));
    if (!stored || record != *stored) defaults.set(kWhatsNewLastBuildKey, record);
    return show;
}

std::int64_t parseBuildNumber(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        // from_chars takes no leading "+", so the sign comes off here and only "-" is put back.
        text.remove_prefix(1);
    }
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return 0;
    // Read with the sign so that the most negative number fits.
    std::string signedText = (negative ? "-" : "") + std::string(text);
    std::int64_t value = 0;
    const auto result = std::from_chars(signedText.data(), signedText.data() + signedText.size(), value);
    if (result.ec != std::errc() || result.ptr != signedText.data() + signedText.size()) return 0;
    return value;
}

std::int64_t currentBuildNumber() { return parseBuildNumber(SORVANE_BUILD_NUMBER); }

}  // namespace sorvane::document::popups
