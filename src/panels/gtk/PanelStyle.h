#pragma once

#include "preview/core/ThemeColorsSetting.h"

#include <optional>
#include <string>

namespace sorvane::panels {

/// Installs, once per process, the look of the panels' marked rows: the
/// theme's selection colour on the marked row's title.
void installPanelStyle();

/// The marked rows' title colour from now on, in every window: `color`, or
/// the theme's selection colour when none is given.
void setMarkedRowColor(const std::optional<preview::ThemeColor>& color);

/// `color` as a CSS rgba() value, written the same in every locale.
std::string cssRGBA(const preview::ThemeColor& color);

}  // namespace sorvane::panels
