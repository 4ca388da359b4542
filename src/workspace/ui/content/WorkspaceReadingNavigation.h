#pragma once

#include "workspace/state/WorkspaceState.h"
#include "workspace/ui/content/IdleRepaint.h"

#include <giomm/simpleactiongroup.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/menubutton.h>

#include <memory>

namespace sorvane::workspace::ui {

/// The reading-history control of the toolbar: back, forward and the menu
/// of recently read files with the way into the reading notebook.
class WorkspaceReadingNavigation : public Gtk::Box {
public:
    explicit WorkspaceReadingNavigation(std::shared_ptr<WorkspaceState> state);

    Gtk::Button& backButton() { return back_; }
    Gtk::Button& forwardButton() { return forward_; }
    Gtk::MenuButton& recentMenu() { return recent_; }
    void flush() { repaint_.flush(); }

private:
    void repaint();

    std::shared_ptr<WorkspaceState> state_;
    IdleRepaint repaint_{[this] { repaint(); }};
    Gtk::Button back_;
    Gtk::Button forward_;
    Gtk::MenuButton recent_;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
};

}  // namespace sorvane::workspace::ui
