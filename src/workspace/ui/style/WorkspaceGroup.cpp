/*
 * Stacks setting rows without gaps inside one styled box.
 */
#include "workspace/ui/style/WorkspaceGroup.h"

#include "workspace/ui/style/WorkspaceSettingRow.h"
#include "workspace/ui/style/WorkspaceStyle.h"

namespace sorvane::workspace::ui {

WorkspaceGroup::WorkspaceGroup() : Gtk::Box(Gtk::Orientation::VERTICAL, 0)
{
    WorkspaceStyle::installForDefaultDisplay();
    add_css_class("workspace-group");
}

Gtk::Box& WorkspaceGroup::addRow(const std::string& title, int labelWidth, bool last)
{
    // The managed row belongs to its parent once appended, so the returned content box is valid
    // only while that row lives.
    auto* row = Gtk::make_managed<WorkspaceSettingRow>(title, labelWidth, last);
    append(*row);
    return row->content();
}

}  // namespace sorvane::workspace::ui
