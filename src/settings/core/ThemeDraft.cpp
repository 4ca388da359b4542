/*
 * Moves a theme's look between the settings model, a preset and the customiser's draft. A draft is
 * a plain copy, so editing it touches no setting until commitDraft hands its four parts to the
 * model's setters.
 */
#include "settings/core/ThemeDraft.h"

#include "settings/core/SettingsHost.h"
#include "settings/core/SettingsModel.h"

namespace sorvane::settings {

CustomizeThemeDraft currentDraft(const SettingsModel& model)
{
    // The values are filled in by position, so their order must follow the members of
    // CustomizeThemeDraft.
    return {model.readerLayout(), model.documentFont(), model.themeColors(), model.appearance()};
}

CustomizeThemeDraft presetDefaultsDraft(const preview::ThemePreset& preset)
{
    CustomizeThemeDraft draft;
    draft.readerLayout = preview::ReaderLayoutSetting{};
    draft.readerLayout.boldText = preset.boldText;
    draft.documentFont = preset.font;
    draft.themeColors = preset.setting;
    switch (preset.flavor) {
    case preview::ThemePreset::Flavor::light: draft.appearance = preview::AppearanceMode::light; break;
    case preview::ThemePreset::Flavor::dark: draft.appearance = preview::AppearanceMode::dark; break;
    case preview::ThemePreset::Flavor::system: draft.appearance = preview::AppearanceMode::automatic; break;
    }
    return draft;
}

void commitDraft(const CustomizeThemeDraft& draft, SettingsModel& model, SettingsHost* host)
{
    // The begin and end calls must stay paired under the same null test, with every setter between
    // them, or a change would fall outside the batch.
    if (host) host->beginCoalescedReload();
    model.setThemeColors(draft.themeColors);
    model.setDocumentFont(draft.documentFont);
    model.setReaderLayout(draft.readerLayout);
    model.setAppearance(draft.appearance);
    if (host) host->endCoalescedReload();
}

}  // namespace sorvane::settings
