#pragma once

#include "platform/defaults/UserDefaults.h"
#include "preview/core/ContentWidthSetting.h"
#include "render/MarkdownHTMLThemeOverrides.h"
#include "render/settings/DocumentFontSetting.h"
#include "render/settings/ReaderLayoutSetting.h"
#include "render/settings/TextAlignmentSetting.h"

#include <optional>
#include <string>

namespace sorvane::preview {

/// Everything that changes the rendered page.
struct ReaderRenderSettings {
    ContentWidthSetting contentWidth = ContentWidthSetting::normal;
    DocumentFontSetting documentFont = DocumentFontSetting::system;
    TextAlignmentSetting textAlignment = TextAlignmentSetting::automatic;
    bool strictLineBreaks = false;
    ReaderLayoutSetting readerLayout;
    std::optional<render::MarkdownHTML::ThemeOverrides> themeOverrides;

    bool operator==(const ReaderRenderSettings&) const = default;

    /// The settings as the stores hold them now: the content width from
    /// `standard`; font, alignment, line breaks and layout from `suite`; the
    /// theme colours from `suite`, or from `standard` when there is no suite.
    /// Either store may be null. Any thread.
    static ReaderRenderSettings current(const platform::UserDefaults* standard, const platform::UserDefaults* suite);
    /// The same from the application's stores.
    static ReaderRenderSettings current();

    /// A text that differs whenever anything that changes the rendered page
    /// differs: width, font, alignment, the layout as compact JSON with
    /// sorted keys, "true"/"false" for the line breaks and the theme override
    /// CSS, joined by "|". The snapshot cache stores and compares it.
    std::string fingerprint() const;
};

}  // namespace sorvane::preview
