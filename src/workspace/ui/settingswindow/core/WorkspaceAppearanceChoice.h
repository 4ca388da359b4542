#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace sorvane::workspace::ui {

/// The appearance the general pane offers for the whole application.
enum class WorkspaceAppearanceChoice { followSystem, light, dark };

inline constexpr std::array<WorkspaceAppearanceChoice, 3> kAllWorkspaceAppearanceChoices = {
    WorkspaceAppearanceChoice::followSystem, WorkspaceAppearanceChoice::light, WorkspaceAppearanceChoice::dark};

/// "跟随系统", "浅色", "深色": the option's label, also its value.
std::string_view appearanceChoiceLabel(WorkspaceAppearanceChoice choice);
/// The choice whose label is exactly `label`, else nothing.
std::optional<WorkspaceAppearanceChoice> appearanceChoiceFromLabel(std::string_view label);
/// Whether dark themes are asked for under `choice` while the desktop
/// prefers dark (`desktopPrefersDark`; nothing when it has not said: light).
bool appearancePrefersDark(WorkspaceAppearanceChoice choice, std::optional<bool> desktopPrefersDark);

/// The text-size picker's options, in menu order; choosing one changes
/// nothing but the picker.
inline constexpr std::array<std::string_view, 3> kWorkspaceTextSizeOptions = {"较小", "标准", "较大"};
inline constexpr std::string_view kWorkspaceDefaultTextSize = "标准";

}  // namespace sorvane::workspace::ui
