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
    colorScheme_ = std::make_unique<platform::ColorSchemeFollower>([this](bool dark) {
        if (mode_ == preview::AppearanceMode::automatic) setPrefersDarkTheme(dark);
    });
}

ApplicationSettingsHost::~ApplicationSettingsHost() = default;

void ApplicationSettingsHost::applyStoredAppearance() {
    appearanceApplied(pusher_->currentAppearanceMode());
}

void ApplicationSettingsHost::appearanceApplied(preview::AppearanceMode mode) {
    mode_ = mode;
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
    if (!settings || settings->property_gtk_application_prefer_dark_theme().get_value() == dark) return;
    settings->property_gtk_application_prefer_dark_theme() = dark;
}

bool ApplicationSettingsHost::prefersDarkTheme() const {
    auto settings = Gtk::Settings::get_default();
    return settings && settings->property_gtk_application_prefer_dark_theme().get_value();
}

void ApplicationSettingsHost::updateContentWidthMenuItems() {
    if (dependencies_.menuStateChanged) dependencies_.menuStateChanged();
}

}  // namespace sorvane::app
