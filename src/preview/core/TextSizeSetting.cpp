/*
 * Maps three text sizes to page zooms and keeps only the zoom in the store. Reading goes the other
 * way, comparing the stored number with each size's zoom, so a size is derived and never stored
 * itself.
 */
#include "preview/core/TextSizeSetting.h"

#include "platform/l10n/Localization.h"
#include "preview/core/PageZoom.h"

namespace sorvane::preview {

double pageZoom(TextSizeSetting size) {
    switch (size) {
    case TextSizeSetting::small: return 0.9;
    case TextSizeSetting::medium: return 1.0;
    case TextSizeSetting::large: return 1.25;
    }
    // Reached only by a value outside the enumerators, for instance from a cast.
    return 1.0;
}

std::string title(TextSizeSetting size) {
    switch (size) {
    case TextSizeSetting::small: return platform::localized("Small", "Text size");
    case TextSizeSetting::medium: return platform::localized("Medium", "Text size");
    case TextSizeSetting::large: return platform::localized("Large", "Text size");
    }
    return {};
}

double storedPageZoom(const platform::UserDefaults* standard) {
    if (!standard) return 1.0;
    return standard->doubleValue(kPageZoomDefaultsKey).value_or(1.0);
}

std::optional<TextSizeSetting> currentTextSize(const platform::UserDefaults* standard) {
    const double zoom = storedPageZoom(standard);
    for (auto size : kAllTextSizeSettings) {
        // Compares with a tolerance rather than ==, so a stored 1.2504 still counts as large.
        if (sameZoom(zoom, pageZoom(size))) return size;
    }
    return std::nullopt;
}

void storeTextSize(TextSizeSetting size, platform::UserDefaults* standard) {
    if (!standard) return;
    // Medium is 1.0, which is also what storedPageZoom answers for a missing key.
    if (size == TextSizeSetting::medium) {
        standard->remove(kPageZoomDefaultsKey);
    } else {
        standard->setDouble(kPageZoomDefaultsKey, pageZoom(size));
    }
}

}  // namespace sorvane::preview
