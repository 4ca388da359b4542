#pragma once

#include "platform/defaults/UserDefaults.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane::preview {

/// The key of the document window's stored page zoom (absent means 1.0).
inline constexpr std::string_view kPageZoomDefaultsKey = "Sorvane.pageZoom";

/// The settings' text size: nothing but three stored page zooms.
enum class TextSizeSetting { small, medium, large };
inline constexpr std::array<TextSizeSetting, 3> kAllTextSizeSettings = {TextSizeSetting::small,
                                                                        TextSizeSetting::medium,
                                                                        TextSizeSetting::large};

/// 0.9, 1.0 and 1.25.
double pageZoom(TextSizeSetting size);

/// "Small", "Medium" or "Large", localised.
std::string title(TextSizeSetting size);

/// The number stored under "Sorvane.pageZoom", 1.0 when absent or not a
/// number (also without a store).
double storedPageZoom(const platform::UserDefaults* standard);

/// The preset whose zoom is the stored zoom (within 0.001), or nothing: a
/// zoom set with the zoom commands, such as 1.1, matches none.
std::optional<TextSizeSetting> currentTextSize(const platform::UserDefaults* standard);

/// `medium` removes "Sorvane.pageZoom"; the others store their zoom.
void storeTextSize(TextSizeSetting size, platform::UserDefaults* standard);

}  // namespace sorvane::preview
