/*
 * Stacks a heading over its wrapping subtitle; the space below the pair comes from the
 * stylesheet's padding for the outer class, not from a margin set here.
 */
#include "workspace/ui/style/WorkspacePaneTitle.h"

#include "workspace/ui/style/WorkspaceStyle.h"
#include "workspace/ui/style/WorkspaceText.h"

namespace sorvane::workspace::ui {

WorkspacePaneTitle::WorkspacePaneTitle(const std::string& title, const std::string& subtitle)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 10)
{
    WorkspaceStyle::installForDefaultDisplay();
    add_css_class("workspace-pane-title");
    set_hexpand(true);
    setPlainText(title_, title);
    title_.add_css_class("workspace-pane-title-title");
    setPlainText(subtitle_, subtitle);
    subtitle_.add_css_class("workspace-pane-title-subtitle");
    // Lets a long subtitle take more lines instead of widening the page.
    subtitle_.set_wrap(true);
    setLineSpacing(subtitle_, 6, 14);
    append(title_);
    append(subtitle_);
}

}  // namespace sorvane::workspace::ui
