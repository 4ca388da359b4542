#pragma once

#include "workspace/ui/window/core/WorkspaceMenuLayout.h"

#include <giomm/menu.h>
#include <gtkmm/application.h>

namespace sorvane::workspace {

/// The menu bar model of the layout, with `windowList` appended to the last
/// menu ("窗口") as its window list. Edit items show their keys without
/// binding them.
Glib::RefPtr<Gio::Menu> buildWorkspaceMenuModel(const std::vector<WorkspaceMenu>& layout,
                                               const Glib::RefPtr<Gio::MenuModel>& windowList);

/// Binds the keys of the layout's items that take them to their actions.
void bindWorkspaceMenuAccelerators(Gtk::Application& application, const std::vector<WorkspaceMenu>& layout);

}  // namespace sorvane::workspace
