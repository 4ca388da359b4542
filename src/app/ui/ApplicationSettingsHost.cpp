/*
 * Connects the settings model to the document windows through a SettingsPusher and turns the
 * appearance into GTK's dark-theme preference. The pusher reports an applied appearance back here,
 * where the mode is stored and the preference written. In automatic mode the desktop's colour
 * scheme drives later writes, until a change made elsewhere takes the preference over.
 */
#include "app/ui/ApplicationSettingsHost.h"

#include <gtkmm/settings.h>

namespace sorvane::app {

ApplicationSettingsHost::ApplicationSettingsHost(Dependencies dependencies)
    : dependencies_(std::move(dependencies)) {
    SettingsPusher::Dependencies pusher;
    pusher.standard = dependencies_.standard;
    pusher.shared = dependencies_.shared;
    pusher.windows = dependencies_.windows;
    pusher.appearanceApplied = [this](preview::AppearanceMode mode) { appearanceApplied(mode); };
    pusher.contentWidthChanged = [this] { updateContentWidthMenuItems(); };
    pusher.reloadSettingsControls = [this] {
        if (dependencies_.reloadSettingsControls) dependencies_.reloadSettingsControls();
    };
    pusher_ = std::make_unique<SettingsPusher>(std::move(pusher));
    languagePrompt_ = std::make_unique<LanguageRestartPrompt>(*dependencies_.application, [this] {
        if (dependencies_.restartNow) dependencies_.restartNow();
    });
    // A desktop change counts only in automatic mode and while no one else has set the preference.
    colorScheme_ = std::make_unique<platform::ColorSchemeFollower>([this](bool dark) {
        if (mode_ == preview::AppearanceMode::automatic && !preferenceTakenOver_) setPrefersDarkTheme(dark);
    });
    // The workspace's general pane writes the same preference; the one who
    // wrote it last decides it.
    if (auto settings = Gtk::Settings::get_default()) {
        // GTK notifies during the write itself, so settingPreference_ tells the host's own writes
        // from others. A write by another pane finds it false and marks the preference as taken
        // over.
        preferenceChanged_ = settings->property_gtk_application_prefer_dark_theme().signal_changed().connect([this] {
            if (!settingPreference_) preferenceTakenOver_ = true;
        });
    }
}

// The GTK settings object outlives the host, so its handler, which captures this, must be
// disconnected.
ApplicationSettingsHost::~ApplicationSettingsHost() { preferenceChanged_.disconnect(); }

void ApplicationSettingsHost::applyStoredAppearance() {
    appearanceApplied(pusher_->currentAppearanceMode());
}

void ApplicationSettingsHost::appearanceApplied(preview::AppearanceMode mode) {
    mode_ = mode;
    // Applying an appearance takes the preference back, so automatic follows the desktop again.
    preferenceTakenOver_ = false;
    switch (mode) {
        case preview::AppearanceMode::light: setPrefersDarkTheme(false); break;
        case preview::AppearanceMode::dark: setPrefersDarkTheme(true); break;
        case preview::AppearanceMode::automatic:
            setPrefersDarkTheme(colorScheme_->prefersDark().value_or(false));
            break;
    }
    if (dependencies_.menuStateChanged) dependencies_.menuStateChanged();
}

void ApplicationSettingsHost::setPrefersDarkTheme(bool dark) {
    auto settings = Gtk::Settings::get_default();
    // An equal value is not written. Without a default settings object, as when there is no
    // display, nothing happens.
    if (!settings || settings->property_gtk_application_prefer_dark_theme().get_value() == dark) return;
    settingPreference_ = true;
    settings->property_gtk_application_prefer_dark_theme() = dark;
    settingPreference_ = false;
}

bool ApplicationSettingsHost::prefersDarkTheme() const {
    auto settings = Gtk::Settings::get_default();
    return settings && settings->property_gtk_application_prefer_dark_theme().get_value();
}

void ApplicationSettingsHost::updateContentWidthMenuItems() {
    if (dependencies_.menuStateChanged) dependencies_.menuStateChanged();
}

}  // namespace sorvane::app
