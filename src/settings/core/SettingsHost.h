#pragma once

#include "preview/core/AppearanceMode.h"
#include "preview/core/TextSizeSetting.h"
#include "render/settings/DocumentFontSetting.h"
#include "render/settings/ReaderLayoutSetting.h"
#include "render/settings/TextAlignmentSetting.h"

#include <cstdint>

namespace sorvane::settings {

/// What the application does when a setting changes: stores the value where
/// it belongs and pushes it to the open windows. The settings model calls it
/// only for changes the user made, never while re-reading.
class SettingsHost {
public:
    virtual ~SettingsHost() = default;

    virtual void promptLanguageRestart() = 0;
    virtual void applyAppearanceMode(preview::AppearanceMode mode) = 0;
    virtual void applyTextAlignment(preview::TextAlignmentSetting alignment) = 0;
    virtual void applyStrictLineBreaks(bool strict) = 0;
    virtual void applyDocumentFont(preview::DocumentFontSetting font) = 0;
    virtual void applyAlwaysOnTop(bool onTop) = 0;
    virtual void applyReaderLook() = 0;
    virtual void applyAutoSaveInterval(std::int64_t minutes) = 0;
    virtual void applyTextSize(preview::TextSizeSetting size) = 0;
    virtual void applyReaderLayout(const preview::ReaderLayoutSetting& layout) = 0;
    virtual void refreshOpenTargetItems() = 0;
    virtual void reloadAllPreviews() = 0;
    virtual void updateContentWidthMenuItems() = 0;

    /// A batch of changes whose preview reloads merge into one, made when the
    /// outermost batch ends (see CoalescedReloadBatch).
    virtual void beginCoalescedReload() = 0;
    virtual void endCoalescedReload() = 0;
};

}  // namespace sorvane::settings
