/*
 * Keeps at most one modal sheet window at a time. A new request first ends the current window,
 * then builds the next one around the face made for the sheet, or around its bare title when no
 * face is returned.
 */
#include "workspace/ui/window/WorkspaceSheetHost.h"

#include "workspace/ui/window/SheetFaceSlot.h"

#include <glibmm/main.h>
#include <gtkmm/label.h>

namespace sorvane::workspace {

WorkspaceSheetHost::~WorkspaceSheetHost() { end(); }

void WorkspaceSheetHost::end()
{
    if (!active_) return;
    active_->hide();
    // Ownership leaves active_ at once, but the delete waits for an idle turn, so a handler inside
    // the sheet can end it without its widgets being destroyed beneath it.
    auto* finished = active_.release();
    Glib::signal_idle().connect_once([finished] { delete finished; });
}

void WorkspaceSheetHost::present(std::optional<WorkspaceSheet> sheet, Gtk::Window* parent)
{
    end();
    if (!sheet || !parent) return;
    active_ = std::make_unique<Gtk::Window>();
    active_->set_title(workspaceSheetTitle(*sheet));
    active_->set_name("workspace-sheet");
    active_->set_default_size(1060, 740);
    active_->set_size_request(860, 640);
    active_->set_modal(true);
    active_->set_transient_for(*parent);
    active_->set_hide_on_close(true);
    if (Gtk::Widget* face = makeWorkspaceSheetFace(*state_, *sheet)) {
        active_->set_child(*face);
    } else {
        auto* title = Gtk::make_managed<Gtk::Label>(workspaceSheetTitle(*sheet));
        title->add_css_class("title-1");
        active_->set_child(*title);
    }
    application_.add_window(*active_);
    active_->present();
}

}  // namespace sorvane::workspace
