#pragma once

#include "preview/core/ThemeColorsSetting.h"

#include <optional>

namespace sorvane::document {

/// The document window's background for one appearance: the user's
/// window-background override for that scheme when it is a valid colour;
/// otherwise, dark, the slot's built-in dark colour, and, light, nothing
/// (the toolkit theme's own window background).
std::optional<preview::ThemeColor> windowBackgroundColor(const preview::ThemeColorsSetting& colors, bool isDark);

/// The override alone (nothing without one): the preview's page background
/// and the full-screen bar fill use only this.
std::optional<preview::ThemeColor> windowBackgroundOverride(const preview::ThemeColorsSetting& colors, bool isDark);

/// "rgba(r,g,b,a)" with 0...255 integer components and the alpha written
/// with a dot whatever the locale, for style sheets.
std::string cssColor(const preview::ThemeColor& color);

}  // namespace sorvane::document
