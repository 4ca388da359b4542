#pragma once

#include "platform/defaults/UserDefaults.h"

#include <optional>
#include <string_view>

namespace sorvane::preview {

/// The page appearance.
enum class AppearanceMode { automatic, light, dark };

/// "automatic", "light" or "dark".
std::string_view rawValue(AppearanceMode mode);
/// The mode of a raw value; nothing for any other text.
std::optional<AppearanceMode> appearanceModeFromRawValue(std::string_view raw);

/// The mode stored in `suite` under "Sorvane.appearance": "light" and "dark"
/// give their modes, anything else (and a null suite) `automatic`.
AppearanceMode currentAppearanceMode(const platform::UserDefaults* suite);
/// The same in the shared suite.
AppearanceMode currentAppearanceMode();

/// Writes the mode's raw value, `automatic` included (so the plug-in sees an
/// explicit choice); nothing without a suite.
void storeAppearanceMode(AppearanceMode mode, platform::UserDefaults* suite);
/// The same in the shared suite.
void storeAppearanceMode(AppearanceMode mode);

}  // namespace sorvane::preview
