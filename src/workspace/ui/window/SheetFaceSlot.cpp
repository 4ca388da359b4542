/*
 * Picks the title and the face of a sheet window; in both functions a sheet other than restore
 * gets the sync conflict variant.
 */
#include "workspace/ui/window/SheetFaceSlot.h"

#include "workspace/ui/settings/SettingsPanes.h"

namespace sorvane::workspace {

std::string workspaceSheetTitle(WorkspaceSheet sheet)
{
    return sheet == WorkspaceSheet::restore ? "从云端打开" : "同步冲突";
}

Gtk::Widget* makeWorkspaceSheetFace(WorkspaceState& state, WorkspaceSheet sheet)
{
    return sheet == WorkspaceSheet::restore ? makeRestoreFromRemoteSheet(state) : makeSyncConflictSheet(state);
}

}  // namespace sorvane::workspace
