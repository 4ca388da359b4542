#pragma once

#include "platform/defaults/UserDefaults.h"

#include <optional>
#include <string>
#include <string_view>

namespace sorvane::preview {

/// The width of the reading column. Kept in the application's own defaults,
/// not in the suite shared with the preview plug-in.
enum class ContentWidthSetting { normal, fullWidth };

/// "normal" or "fullWidth".
std::string_view rawValue(ContentWidthSetting width);
std::optional<ContentWidthSetting> contentWidthFromRawValue(std::string_view raw);

/// "Normal" or "Full Width", localised.
std::string title(ContentWidthSetting width);

/// "fullWidth" under "Sorvane.contentWidth" gives `fullWidth` (exact case);
/// anything else `normal`.
ContentWidthSetting currentContentWidth(const platform::UserDefaults* standard);
/// The same in the standard defaults.
ContentWidthSetting currentContentWidth();

/// `normal` removes the key, `fullWidth` writes "fullWidth".
void storeContentWidth(ContentWidthSetting width, platform::UserDefaults* standard);
/// The same in the standard defaults.
void storeContentWidth(ContentWidthSetting width);

}  // namespace sorvane::preview
