/*
 * Four builders that each return a vertical box holding only the title of one settings pane. They
 * share one helper and ignore the state they are given, so the widgets neither read nor observe
 * it. The titles come from the same catalog lookup that labels the window's pane list.
 */
#include "workspace/ui/settingswindow/ExternalPaneSlots.h"

#include "workspace/ui/settingswindow/WorkspacePaneParts.h"
#include "workspace/ui/settingswindow/core/SettingsPaneCatalog.h"

#include <gtkmm/box.h>

namespace sorvane::workspace::ui {

namespace {

// Until those panes are built here: the pane's title alone.
Gtk::Widget* placeholder(WorkspaceSettingsPane pane)
{
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    box->append(*makePaneTitle(settingsPaneTitle(pane), ""));
    return box;
}

}  // namespace

Gtk::Widget* modelsPaneSlot(WorkspaceState&) { return placeholder(WorkspaceSettingsPane::search); }
Gtk::Widget* summaryPaneSlot(WorkspaceState&) { return placeholder(WorkspaceSettingsPane::summaries); }
Gtk::Widget* syncPaneSlot(WorkspaceState&) { return placeholder(WorkspaceSettingsPane::sync); }
Gtk::Widget* starsPaneSlot(WorkspaceState&) { return placeholder(WorkspaceSettingsPane::stars); }

}  // namespace sorvane::workspace::ui
