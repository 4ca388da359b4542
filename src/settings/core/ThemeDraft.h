#pragma once

#include "preview/core/AppearanceMode.h"
#include "preview/core/ThemeColorsSetting.h"
#include "preview/core/ThemePreset.h"
#include "render/settings/DocumentFontSetting.h"
#include "render/settings/ReaderLayoutSetting.h"

namespace sorvane::settings {

class SettingsModel;
class SettingsHost;

/// The theme customiser's working copy of the look: nothing of it reaches
/// the settings before it is committed. No control edits the appearance;
/// only resetting to a preset's defaults replaces it.
struct CustomizeThemeDraft {
    preview::ReaderLayoutSetting readerLayout;
    preview::DocumentFontSetting documentFont = preview::DocumentFontSetting::system;
    preview::ThemeColorsSetting themeColors;
    preview::AppearanceMode appearance = preview::AppearanceMode::automatic;

    bool operator==(const CustomizeThemeDraft&) const = default;
};

/// The look the model holds now.
CustomizeThemeDraft currentDraft(const SettingsModel& model);

/// A preset's own look: its bold switch with the neutral spacings (not
/// customised, line spacing 1.5, the percentages 0), its font and colour
/// overrides, and the appearance its flavour fixes (automatic for a system
/// preset).
CustomizeThemeDraft presetDefaultsDraft(const preview::ThemePreset& preset);

/// Writes the draft into the model, colours, font, layout and appearance in
/// that order. With a host the four assignments run inside one coalesced
/// reload batch, so the open previews re-render at most once; an unchanged
/// draft assigns equal values and so stores and reloads nothing. Main thread.
void commitDraft(const CustomizeThemeDraft& draft, SettingsModel& model, SettingsHost* host);

}  // namespace sorvane::settings
