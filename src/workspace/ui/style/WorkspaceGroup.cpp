#include "workspace/ui/style/WorkspaceGroup.h"

#include "workspace/ui/style/WorkspaceStyle.h"

namespace sorvane::workspace::ui {

WorkspaceGroup::WorkspaceGroup() : Gtk::Box(Gtk::Orientation::VERTICAL, 0)
{
    WorkspaceStyle::installForDefaultDisplay();
    add_css_class("workspace-group");
}

}  // namespace sorvane::workspace::ui
