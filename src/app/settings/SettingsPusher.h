#pragma once

#include "app/settings/SettingsPushWindow.h"
#include "platform/defaults/UserDefaults.h"
#include "preview/core/AppearanceMode.h"
#include "preview/core/ContentWidthSetting.h"
#include "preview/core/TextSizeSetting.h"
#include "render/settings/DocumentFontSetting.h"
#include "render/settings/ReaderLayoutSetting.h"
#include "render/settings/TextAlignmentSetting.h"
#include "settings/core/CoalescedReloadBatch.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace sorvane::app {

/// Stores a changed reading or window setting where the renderer and Glimpsa
/// read it, then brings every open document window in line. Operations that
/// compare against the stored value touch no window when nothing changed.
/// Preview reloads asked for inside a batch merge into one at the end of the
/// outermost batch. Main thread only.
class SettingsPusher {
public:
    struct Dependencies {
        /// The application's own defaults; required.
        std::shared_ptr<platform::UserDefaults> standard;
        /// The suite shared with Glimpsa; null when there is none (its keys
        /// are then neither compared nor stored, the windows still follow).
        std::shared_ptr<platform::UserDefaults> shared;
        /// Required; must outlive the pusher.
        SettingsPushWindows* windows = nullptr;
        /// Puts the appearance into effect for the whole application (its
        /// windows and panes follow), and updates the appearance choices.
        std::function<void(preview::AppearanceMode)> appearanceApplied;
        /// The stored content width changed: the width choices follow.
        std::function<void()> contentWidthChanged;
        /// Re-reads the settings controls from the stored values, without
        /// calling back.
        std::function<void()> reloadSettingsControls;
    };

    explicit SettingsPusher(Dependencies dependencies);

    // ---- Pushes from the settings -------------------------------------------

    /// A theme preset with a light or dark flavour overrides `mode`; the
    /// result is stored and applied.
    void applyAppearanceMode(preview::AppearanceMode mode);
    /// The application follows `mode`, then every preview reloads and every
    /// window refreshes its look.
    void applyAppearance(preview::AppearanceMode mode);
    void applyTextAlignment(preview::TextAlignmentSetting alignment);
    void applyStrictLineBreaks(bool strict);
    void applyDocumentFont(preview::DocumentFontSetting font);
    /// Stores the layout and replaces the page's layout style in every
    /// preview, without rendering again.
    void applyReaderLayout(const preview::ReaderLayoutSetting& layout);
    /// Every preview lays out its column and loads its text in full; inside a
    /// batch only marks the reload.
    void reloadAllPreviews();
    /// Stores the flag; every window is kept above (unless it is in full
    /// screen) or not, its button follows, then the settings controls.
    void applyAlwaysOnTop(bool onTop);
    void applyReaderLook();
    /// Stores the interval (0, -2 and -30 as they are, others limited to
    /// 1...60) and restarts the autosave timer of windows with unsaved edits.
    void applyAutoSaveInterval(std::int64_t minutes);
    void applyTextSize(preview::TextSizeSetting size);
    void refreshOpenTargetItems();
    void beginCoalescedReload() { batch_.begin(); }
    void endCoalescedReload() { batch_.end(); }

    // ---- Menu choices ---------------------------------------------------------

    /// The appearance chosen by its raw value: ignored while a preset fixes
    /// the appearance, for an unknown value and for the stored mode;
    /// otherwise stored and applied, then the settings controls re-read.
    void selectAppearanceMode(std::string_view raw);
    /// The content width chosen by its raw value: ignored for an unknown value
    /// and the stored width; otherwise stored, then the width choices, the
    /// previews and the settings controls follow.
    void selectContentWidth(std::string_view raw);

    /// The stored appearance (shared suite; automatic without one).
    preview::AppearanceMode currentAppearanceMode() const;
    /// A preset with a light or dark flavour fixes the appearance.
    bool presetFixesAppearance() const;
    const settings::CoalescedReloadBatch& batch() const { return batch_; }

private:
    platform::UserDefaults* themeStore() const;
    void reloadAllPreviewsNow();

    Dependencies dependencies_;
    settings::CoalescedReloadBatch batch_;
};

/// 0, -2 and -30 as they are; below 2 gives 1, above 60 gives 60.
std::int64_t normalizedAutoSaveIntervalMinutes(std::int64_t minutes);

}  // namespace sorvane::app
