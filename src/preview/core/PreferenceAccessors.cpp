/*
 * Stores two window flags and reads the autosave interval. The overloads without a store fetch the
 * standard defaults and pass them on; if there are none, storing does nothing and autosave is off.
 * The interval is read in two stages, first as a limited number and then as a duration.
 */
#include "preview/core/PreferenceAccessors.h"

#include "render/settings/SharedDefaults.h"
#include "render/settings/detail/DefaultsFlag.h"

#include <algorithm>

namespace sorvane::preview {
namespace {

constexpr std::string_view kAlwaysOnTopKey = "Sorvane.alwaysOnTop";
constexpr std::string_view kOpensDocumentsInTabsKey = "Sorvane.opensDocumentsInTabs";
constexpr std::string_view kAutoSaveIntervalKey = "Sorvane.autoSaveIntervalMinutes";

}  // namespace

void storeAlwaysOnTop(bool onTop, platform::UserDefaults& defaults) {
    detail::storeFlag(defaults, kAlwaysOnTopKey, onTop);
}

void storeAlwaysOnTop(bool onTop) {
    if (auto defaults = standardDefaults()) storeAlwaysOnTop(onTop, *defaults);
}

void storeOpensDocumentsInTabs(bool inTabs, platform::UserDefaults& defaults) {
    detail::storeFlag(defaults, kOpensDocumentsInTabsKey, inTabs);
}

void storeOpensDocumentsInTabs(bool inTabs) {
    if (auto defaults = standardDefaults()) storeOpensDocumentsInTabs(inTabs, *defaults);
}

std::int64_t storedAutoSaveIntervalMinutes(const platform::UserDefaults& defaults) {
    auto stored = defaults.integerValue(kAutoSaveIntervalKey);
    if (!stored) return 0;
    // These values must be picked out before the clamp, which would turn each of them into 1.
    // Other numbers are limited: -5 becomes 1 and 90 becomes 60.
    if (*stored == -30 || *stored == -2 || *stored == 0) return *stored;
    return std::clamp<std::int64_t>(*stored, 1, 60);
}

std::optional<std::chrono::seconds> autoSaveInterval(const platform::UserDefaults& defaults) {
    auto minutes = storedAutoSaveIntervalMinutes(defaults);
    if (minutes == -30) return std::chrono::seconds(30);
    if (minutes == -2) return std::chrono::seconds(2);
    if (minutes == 0) return std::nullopt;
    // Only 1 to 60 can arrive here; the return type converts minutes to seconds, so 5 gives 300.
    return std::chrono::minutes(minutes);
}

std::optional<std::chrono::seconds> autoSaveInterval() {
    auto defaults = standardDefaults();
    if (!defaults) return std::nullopt;
    return autoSaveInterval(*defaults);
}

}  // namespace sorvane::preview
