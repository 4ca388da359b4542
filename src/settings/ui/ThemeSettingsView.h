#pragma once

#include "settings/ui/FormSection.h"
#include "settings/ui/SettingsControls.h"
#include "settings/ui/SettingsPaneEnvironment.h"
#include "settings/ui/ThemePresetGallery.h"

#include <gtkmm/button.h>

#include <array>

namespace sorvane::settings::ui {

/// The Appearance pane: the three appearance tiles (insensitive while the
/// applied preset fixes the appearance), the preset gallery with the current
/// theme, and "Customize…", which opens the customiser on the active window.
class ThemeSettingsView : public Form {
public:
    explicit ThemeSettingsView(const SettingsPaneEnvironment& environment);
    ~ThemeSettingsView() override;

    Gtk::Button& appearanceChoice(preview::AppearanceMode mode) { return choices_[static_cast<std::size_t>(mode)]; }
    AppearanceOptionView& appearanceTile(preview::AppearanceMode mode) { return *tiles_[static_cast<std::size_t>(mode)]; }
    ThemePresetGallery& gallery() { return gallery_; }
    Gtk::Button& customizeButton() { return customize_; }
    FormSection& appearanceSection() { return *appearanceSection_; }
    Gtk::Label& currentThemeLabel() { return currentTheme_; }

private:
    void refresh();

    SettingsPaneEnvironment env_;
    std::array<Gtk::Button, 3> choices_;
    std::array<AppearanceOptionView*, 3> tiles_{};
    FormSection* appearanceSection_ = nullptr;
    ThemePresetGallery gallery_;
    Gtk::Label currentTheme_;
    Gtk::Button customize_;
    sigc::connection modelConnection_;
};

}  // namespace sorvane::settings::ui
