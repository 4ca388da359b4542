/*
 * Returns the CSS behind the workspace widgets as one string. Named colours come first and the
 * rules below refer to them, so a change to one reaches each rule that uses it. Hairline, surface
 * and control background derive from theme colours and follow light or dark, while the accent is
 * fixed. The class names are the link to the C++ code: they must match what the widgets pass to
 * add_css_class, and a mismatch fails silently, leaving the widget with the theme's look.
 */
#include "workspace/ui/style/WorkspaceStyleSheet.h"

namespace sorvane::workspace::ui {

// The view points at a string literal, so it stays valid for the whole run. The two alpha factors
// of the surface multiply: 0.18 × 0.22 gives about 0.04 of an opaque foreground. The accent is
// also written in WorkspaceStyle::accent(), so change both together.
std::string_view workspaceStyleSheet()
{
    // Sizes are logical pixels. The hairline is the theme's border colour at
    // half strength, the surface its foreground at 0.22 of a faint tint.
    return R"css(
@define-color workspace_accent rgb(0, 107, 230);
@define-color workspace_hairline alpha(@borders, 0.5);
@define-color workspace_surface alpha(alpha(@theme_fg_color, 0.18), 0.22);
@define-color workspace_control_background @theme_base_color;

.workspace-pane-title { padding-bottom: 24px; }
.workspace-pane-title-title { font-size: 24px; font-weight: 600; }
.workspace-pane-title-subtitle { font-size: 14px; opacity: 0.65; }

.workspace-group {
  padding: 0 20px;
  background-color: @workspace_surface;
  border: 0.6px solid @workspace_hairline;
  border-radius: 9px;
}
.workspace-setting-row-content { min-height: 56px; }
.workspace-setting-row-label { font-size: 13px; }
.workspace-setting-row-divider { background-color: @workspace_hairline; min-height: 1px; }

button.workspace-link {
  padding: 5px 0;
  margin: 0;
  min-height: 0;
  min-width: 0;
  border: none;
  box-shadow: none;
  background: none;
  color: @workspace_accent;
  font-size: 13px;
}
button.workspace-link:hover { background: none; text-decoration: underline; }
button.workspace-link image { color: @workspace_accent; }

.workspace-demo-note { font-size: 11px; opacity: 0.65; }

.workspace-secondary { opacity: 0.65; }
.workspace-accent { color: @workspace_accent; }
.workspace-page { background-color: @theme_base_color; }
.workspace-detail { }

.workspace-reader-title { font-size: 28px; font-weight: 600; }
.workspace-size-11 { font-size: 11px; }
.workspace-size-12 { font-size: 12px; }
.workspace-size-13 { font-size: 13px; }
.workspace-size-14 { font-size: 14px; }
.workspace-size-15 { font-size: 15px; }
.workspace-size-16 { font-size: 16px; }
.workspace-size-21 { font-size: 21px; }
.workspace-size-24 { font-size: 24px; }
.workspace-semibold { font-weight: 600; }

.workspace-kind-button { padding: 7px 13px; border-radius: 6px; border: none; box-shadow: none; background: none; font-size: 13px; }
.workspace-kind-button.selected { color: @workspace_accent; background-color: alpha(@workspace_accent, 0.08); }

.workspace-hit-row { padding: 17px; border-radius: 7px; }
.workspace-hit-row.selected { background-color: alpha(@workspace_accent, 0.08); }
.workspace-hit-row.selected .workspace-hit-title { color: @workspace_accent; }

.workspace-media-preview { background-color: @workspace_surface; border-radius: 12px; }
.workspace-media-picture { border-radius: 10px; }

.workspace-empty-state-title { font-size: 20px; font-weight: 600; }
.workspace-empty-state-icon { opacity: 0.5; }
)css";
}

}  // namespace sorvane::workspace::ui
