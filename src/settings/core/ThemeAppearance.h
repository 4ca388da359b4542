#pragma once

#include "preview/core/AppearanceMode.h"
#include "preview/core/ThemePreset.h"

#include <functional>
#include <string>
#include <string_view>

namespace sorvane::settings {

/// "Automatic", "Light" or "Dark", localised.
std::string appearanceTitle(preview::AppearanceMode mode);

/// Automatic, then light, then dark, then automatic again.
preview::AppearanceMode nextAppearance(preview::AppearanceMode mode);

/// The icon the themes popover's appearance button shows for a mode.
std::string_view appearanceIconName(preview::AppearanceMode mode);

/// A light or dark preset fixes the appearance while it is applied.
bool hasFixedAppearance(const preview::ThemePreset& preset);

/// What every appearance control says while such a preset is applied.
std::string fixedAppearanceText();

/// "Appearance: %@" filled with the mode's title.
std::string appearanceLabel(preview::AppearanceMode mode);

/// The popover's appearance tooltip: the filled label for a system preset,
/// the fixed-appearance text otherwise.
std::string appearanceTooltip(const preview::ThemePreset& applied, preview::AppearanceMode mode);

/// The text shown for a preset: the translation of "theme_" + its name, or
/// the name itself when the lookup answers with the key (no translation).
/// `lookup` stands for the application's string table.
std::string displayName(const preview::ThemePreset& preset,
                        const std::function<std::string(const std::string& key)>& lookup);
/// The same through the application's catalogs.
std::string displayName(const preview::ThemePreset& preset);

/// The Theme pane's note under the appearance row.
std::string appearanceNote(const preview::ThemePreset& applied);

/// "Current theme: %@" filled with the applied preset's display name.
std::string currentThemeLine(const preview::ThemePreset& applied);

}  // namespace sorvane::settings
