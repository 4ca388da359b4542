/*
 * Maps the page appearance to stored text and back, and reads and writes it under one key of a
 * defaults store. Reading the store always gives a mode, since a missing or unknown text counts as
 * automatic, whereas appearanceModeFromRawValue reports unknown text as nothing.
 */
#include "preview/core/AppearanceMode.h"

#include "render/settings/SharedDefaults.h"

namespace sorvane::preview {
namespace {
constexpr std::string_view kAppearanceKey = "Sorvane.appearance";
}

std::string_view rawValue(AppearanceMode mode) {
    switch (mode) {
    case AppearanceMode::automatic: return "automatic";
    case AppearanceMode::light: return "light";
    case AppearanceMode::dark: return "dark";
    }
    // Reached only by a value outside the enumerators, for example one cast from an integer.
    return "automatic";
}

std::optional<AppearanceMode> appearanceModeFromRawValue(std::string_view raw) {
    // A new mode has to be listed here too, or its own raw value would not parse back.
    for (auto mode : {AppearanceMode::automatic, AppearanceMode::light, AppearanceMode::dark})
        if (rawValue(mode) == raw) return mode;
    return std::nullopt;
}

AppearanceMode currentAppearanceMode(const platform::UserDefaults* suite) {
    if (!suite) return AppearanceMode::automatic;
    auto stored = suite->stringValue(kAppearanceKey);
    if (stored == "light") return AppearanceMode::light;
    if (stored == "dark") return AppearanceMode::dark;
    return AppearanceMode::automatic;
}

AppearanceMode currentAppearanceMode() { return currentAppearanceMode(sharedDefaultsSuite().get()); }

void storeAppearanceMode(AppearanceMode mode, platform::UserDefaults* suite) {
    if (suite) suite->setString(kAppearanceKey, rawValue(mode));
}

void storeAppearanceMode(AppearanceMode mode) { storeAppearanceMode(mode, sharedDefaultsSuite().get()); }

}  // namespace sorvane::preview
