/*
 * Holds the style rules for the workspace window's CSS classes and adds them to the default
 * display.
 */
#include "workspace/ui/window/WorkspaceWindowStyle.h"

#include "workspace/ui/style/DisplayStyle.h"

#include <gdkmm/display.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

namespace sorvane::workspace {

namespace {

// The accent is a fixed colour, while @theme_base_color follows the current GTK theme.
constexpr const char* kStyle = R"css(
.workspace-folder-title { font-size: 13px; font-weight: 600; }
.workspace-sidebar-title { font-size: 12px; }
.workspace-sidebar-document { font-size: 13px; font-weight: 500; }
.workspace-sidebar-folder { font-size: 13px; font-weight: 400; }
.workspace-sidebar-count { font-size: 11px; }
.workspace-sidebar-summary { font-size: 12px; }
.workspace-sidebar-status { font-size: 11px; }
.workspace-sidebar-sync { font-size: 12px; }
.workspace-accent { color: rgb(0, 107, 230); }
.workspace-project-support { background-color: @theme_base_color; }
.workspace-project-support-title { font-size: 13px; font-weight: 500; }
)css";

}  // namespace

void installWorkspaceWindowStyle()
{
    // The flag takes the result of the call, so a failed attempt is repeated next time and a
    // successful one is not.
    static bool installed = false;
    if (!installed) installed = ui::addStyleToDefaultDisplay(kStyle);
}

}  // namespace sorvane::workspace
