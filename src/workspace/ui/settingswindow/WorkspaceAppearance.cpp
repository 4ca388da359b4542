#include "workspace/ui/settingswindow/WorkspaceAppearance.h"

#include <gtkmm/settings.h>

namespace sorvane::workspace::ui {

WorkspaceAppearance::~WorkspaceAppearance() { preferenceChanged_.disconnect(); }

void WorkspaceAppearance::apply(WorkspaceAppearanceChoice choice)
{
    choice_ = choice;
    preferenceTakenOver_ = false;
    watchPreference();
    if (choice == WorkspaceAppearanceChoice::followSystem) {
        if (!desktop_) {
            // Answers once the portal replied (or failed), then on every change.
            desktop_ = std::make_unique<platform::ColorSchemeFollower>([this](bool dark) {
                if (choice_ == WorkspaceAppearanceChoice::followSystem && !preferenceTakenOver_) setPrefersDark(dark);
            });
        }
        setPrefersDark(appearancePrefersDark(choice, desktop_->prefersDark()), true);
        return;
    }
    setPrefersDark(appearancePrefersDark(choice, std::nullopt), true);
}

// The document windows' appearance setting writes the same preference; the
// one who wrote it last decides it.
void WorkspaceAppearance::watchPreference()
{
    if (preferenceChanged_.connected()) return;
    auto settings = Gtk::Settings::get_default();
    if (!settings) return;
    preferenceChanged_ = settings->property_gtk_application_prefer_dark_theme().signal_changed().connect([this] {
        if (!settingPreference_) preferenceTakenOver_ = true;
    });
}

void WorkspaceAppearance::setPrefersDark(bool dark, bool evenIfInForce)
{
    auto settings = Gtk::Settings::get_default();
    if (!settings) return;
    // A choice is written even when its value is in force already: the
    // document side's follower of the desktop learns from the write that
    // the preference is no longer its own.
    if (!evenIfInForce && settings->property_gtk_application_prefer_dark_theme().get_value() == dark) return;
    settingPreference_ = true;
    settings->property_gtk_application_prefer_dark_theme() = dark;
    settingPreference_ = false;
}

}  // namespace sorvane::workspace::ui
