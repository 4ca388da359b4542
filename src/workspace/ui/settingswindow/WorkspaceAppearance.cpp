#include "workspace/ui/settingswindow/WorkspaceAppearance.h"

#include <gtkmm/settings.h>

namespace sorvane::workspace::ui {

void WorkspaceAppearance::apply(WorkspaceAppearanceChoice choice)
{
    choice_ = choice;
    if (choice == WorkspaceAppearanceChoice::followSystem) {
        if (!desktop_) {
            // Answers once the portal replied (or failed), then on every change.
            desktop_ = std::make_unique<platform::ColorSchemeFollower>([this](bool dark) {
                if (choice_ == WorkspaceAppearanceChoice::followSystem) setPrefersDark(dark);
            });
        }
        setPrefersDark(appearancePrefersDark(choice, desktop_->prefersDark()));
        return;
    }
    setPrefersDark(appearancePrefersDark(choice, std::nullopt));
}

void WorkspaceAppearance::setPrefersDark(bool dark)
{
    auto settings = Gtk::Settings::get_default();
    if (!settings || settings->property_gtk_application_prefer_dark_theme().get_value() == dark) return;
    settings->property_gtk_application_prefer_dark_theme() = dark;
}

}  // namespace sorvane::workspace::ui
