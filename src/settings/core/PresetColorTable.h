#pragma once

#include "preview/core/ThemeColorsSetting.h"

#include <optional>
#include <string_view>

namespace sorvane::settings {

/// The colour a preset card draws for one of the built-in palettes' colour
/// strings: "#RRGGBB" or "#RRGGBBAA" in sRGB. The built-in palettes'
/// background and text strings are parsed once, into a process-wide table
/// (thread-safe on first use); any other string is parsed on the spot.
/// Nothing for a string that is not "#" and six or eight hex digits: the
/// card then uses the label colour.
std::optional<preview::ThemeColor> presetColor(std::string_view colorString);

}  // namespace sorvane::settings
