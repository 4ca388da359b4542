#pragma once

#include "app/settings/SettingsPusher.h"
#include "app/ui/LanguageRestartPrompt.h"
#include "platform/appearance/ColorSchemeFollower.h"
#include "settings/core/SettingsHost.h"

#include <gtkmm/application.h>
#include <sigc++/connection.h>

#include <functional>
#include <memory>

namespace sorvane::app {

/// The application's side of the settings: every push of the settings model
/// goes through the SettingsPusher to the document windows; the appearance
/// goes to GTK's dark-theme preference, which windows and panes follow
/// (automatic follows the desktop's preference from the portal, light when
/// it says nothing, until another part of the application sets that
/// preference itself, whose choice then stays in force until the appearance
/// is applied here again); a new language asks whether to restart now. Main
/// thread.
class ApplicationSettingsHost final : public settings::SettingsHost {
public:
    struct Dependencies {
        Gtk::Application* application = nullptr;
        std::shared_ptr<platform::UserDefaults> standard;
        std::shared_ptr<platform::UserDefaults> shared;
        /// Required; must outlive the host.
        SettingsPushWindows* windows = nullptr;
        /// The appearance or content width in force changed (menu states follow).
        std::function<void()> menuStateChanged;
        /// Re-reads the shared settings model.
        std::function<void()> reloadSettingsControls;
        /// "Restart Now" of the language prompt.
        std::function<void()> restartNow;
    };

    explicit ApplicationSettingsHost(Dependencies dependencies);
    ~ApplicationSettingsHost() override;

    /// Puts the stored appearance into effect, as at start.
    void applyStoredAppearance();

    SettingsPusher& pusher() { return *pusher_; }
    LanguageRestartPrompt& languagePrompt() { return *languagePrompt_; }
    /// Whether GTK is asked for dark themes now.
    bool prefersDarkTheme() const;

    // ---- SettingsHost ---------------------------------------------------------

    void promptLanguageRestart() override { languagePrompt_->present(); }
    void applyAppearanceMode(preview::AppearanceMode mode) override { pusher_->applyAppearanceMode(mode); }
    void applyTextAlignment(preview::TextAlignmentSetting alignment) override {
        pusher_->applyTextAlignment(alignment);
    }
    void applyStrictLineBreaks(bool strict) override { pusher_->applyStrictLineBreaks(strict); }
    void applyDocumentFont(preview::DocumentFontSetting font) override { pusher_->applyDocumentFont(font); }
    void applyAlwaysOnTop(bool onTop) override { pusher_->applyAlwaysOnTop(onTop); }
    void applyReaderLook() override { pusher_->applyReaderLook(); }
    void applyAutoSaveInterval(std::int64_t minutes) override { pusher_->applyAutoSaveInterval(minutes); }
    void applyTextSize(preview::TextSizeSetting size) override { pusher_->applyTextSize(size); }
    void applyReaderLayout(const preview::ReaderLayoutSetting& layout) override { pusher_->applyReaderLayout(layout); }
    void refreshOpenTargetItems() override { pusher_->refreshOpenTargetItems(); }
    void reloadAllPreviews() override { pusher_->reloadAllPreviews(); }
    void updateContentWidthMenuItems() override;
    void beginCoalescedReload() override { pusher_->beginCoalescedReload(); }
    void endCoalescedReload() override { pusher_->endCoalescedReload(); }

private:
    void appearanceApplied(preview::AppearanceMode mode);
    void setPrefersDarkTheme(bool dark);

    Dependencies dependencies_;
    std::unique_ptr<SettingsPusher> pusher_;
    std::unique_ptr<LanguageRestartPrompt> languagePrompt_;
    std::unique_ptr<platform::ColorSchemeFollower> colorScheme_;
    preview::AppearanceMode mode_ = preview::AppearanceMode::automatic;
    sigc::connection preferenceChanged_;
    bool settingPreference_ = false;
    // Another part of the application set the preference since the
    // appearance was last applied here: the desktop is no longer followed.
    bool preferenceTakenOver_ = false;
};

}  // namespace sorvane::app
