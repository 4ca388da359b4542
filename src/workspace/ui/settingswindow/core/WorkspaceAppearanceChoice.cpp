/*
 * Maps the appearance choices to their labels and back, and resolves a choice to dark or light.
 */
#include "workspace/ui/settingswindow/core/WorkspaceAppearanceChoice.h"

namespace sorvane::workspace::ui {

std::string_view appearanceChoiceLabel(WorkspaceAppearanceChoice choice)
{
    switch (choice) {
    case WorkspaceAppearanceChoice::followSystem: return "跟随系统";
    case WorkspaceAppearanceChoice::light: return "浅色";
    case WorkspaceAppearanceChoice::dark: return "深色";
    }
    return "";
}

std::optional<WorkspaceAppearanceChoice> appearanceChoiceFromLabel(std::string_view label)
{
    for (WorkspaceAppearanceChoice choice : kAllWorkspaceAppearanceChoices) {
        // Searching through the label function keeps both directions in step; a label differing by
        // one space finds nothing.
        if (appearanceChoiceLabel(choice) == label) return choice;
    }
    return std::nullopt;
}

bool appearancePrefersDark(WorkspaceAppearanceChoice choice, std::optional<bool> desktopPrefersDark)
{
    switch (choice) {
    // Only this choice consults the desktop: an unset preference gives false, while the dark
    // choice returns true even if the desktop says false.
    case WorkspaceAppearanceChoice::followSystem: return desktopPrefersDark.value_or(false);
    case WorkspaceAppearanceChoice::light: return false;
    case WorkspaceAppearanceChoice::dark: return true;
    }
    return false;
}

}  // namespace sorvane::workspace::ui
