#include "workspace/ui/window/SheetFaceSlot.h"

namespace sorvane::workspace {

std::string workspaceSheetTitle(WorkspaceSheet sheet)
{
    return sheet == WorkspaceSheet::restore ? "从云端打开" : "同步冲突";
}

Gtk::Widget* makeWorkspaceSheetFace(WorkspaceState&, WorkspaceSheet) { return nullptr; }

}  // namespace sorvane::workspace
