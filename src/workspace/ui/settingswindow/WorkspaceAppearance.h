#pragma once

#include "platform/appearance/ColorSchemeFollower.h"
#include "workspace/ui/settingswindow/core/WorkspaceAppearanceChoice.h"

#include <sigc++/connection.h>

#include <memory>

namespace sorvane::workspace::ui {

/// The application's appearance as the general pane sets it: GTK's dark-theme
/// preference for every window of the display. "跟随系统" follows the
/// desktop portal's colour scheme (light when it says nothing) until another
/// part of the application sets that preference itself, whose choice then
/// stays in force. The choice is kept for as long as this object lives, so
/// a pane built again shows the appearance in effect; it is not stored
/// across launches. Main thread.
class WorkspaceAppearance {
public:
    WorkspaceAppearance() = default;
    ~WorkspaceAppearance();
    WorkspaceAppearance(const WorkspaceAppearance&) = delete;
    WorkspaceAppearance& operator=(const WorkspaceAppearance&) = delete;

    /// The choice in effect; "跟随系统" until one is applied.
    WorkspaceAppearanceChoice choice() const { return choice_; }
    /// Puts `choice` into effect at once.
    void apply(WorkspaceAppearanceChoice choice);

private:
    void setPrefersDark(bool dark, bool evenIfInForce = false);
    void watchPreference();

    WorkspaceAppearanceChoice choice_ = WorkspaceAppearanceChoice::followSystem;
    std::unique_ptr<platform::ColorSchemeFollower> desktop_;
    sigc::connection preferenceChanged_;
    bool settingPreference_ = false;
    // Another part of the application set the preference since the last
    // choice made here: the desktop is no longer followed.
    bool preferenceTakenOver_ = false;
};

}  // namespace sorvane::workspace::ui
