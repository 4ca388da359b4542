/*
 * Keeps the width of the reading column under one key of a defaults store, where the absence of
 * the key means normal. Storing normal therefore removes the key, and reading takes a null store
 * or any text other than "fullWidth" as normal.
 */
#include "preview/core/ContentWidthSetting.h"

#include "platform/l10n/Localization.h"
#include "render/settings/SharedDefaults.h"

namespace sorvane::preview {
namespace {
constexpr std::string_view kContentWidthKey = "Sorvane.contentWidth";
}

std::string_view rawValue(ContentWidthSetting width) {
    return width == ContentWidthSetting::fullWidth ? "fullWidth" : "normal";
}

std::optional<ContentWidthSetting> contentWidthFromRawValue(std::string_view raw) {
    // Stricter than currentContentWidth: a text such as "FullWidth" gives nothing here, so a
    // caller can tell an unknown value from normal.
    if (raw == "normal") return ContentWidthSetting::normal;
    if (raw == "fullWidth") return ContentWidthSetting::fullWidth;
    return std::nullopt;
}

std::string title(ContentWidthSetting width) {
    if (width == ContentWidthSetting::fullWidth) return SV_L10N("Full Width", "Content width");
    return SV_L10N("Normal", "Content width");
}

ContentWidthSetting currentContentWidth(const platform::UserDefaults* standard) {
    if (standard && standard->stringValue(kContentWidthKey) == "fullWidth") return ContentWidthSetting::fullWidth;
    return ContentWidthSetting::normal;
}

ContentWidthSetting currentContentWidth() { return currentContentWidth(standardDefaults().get()); }

// Without a store the choice is dropped silently, and the next read gives normal.
void storeContentWidth(ContentWidthSetting width, platform::UserDefaults* standard) {
    if (!standard) return;
    if (width == ContentWidthSetting::fullWidth)
        standard->setString(kContentWidthKey, "fullWidth");
    else
        standard->remove(kContentWidthKey);
}

void storeContentWidth(ContentWidthSetting width) { storeContentWidth(width, standardDefaults().get()); }

}  // namespace sorvane::preview
