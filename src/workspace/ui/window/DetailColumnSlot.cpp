#include "workspace/ui/window/DetailColumnSlot.h"

#include <gtkmm/label.h>

namespace sorvane::workspace {

// Until the content views arrive, the column names the route it would show.
Gtk::Widget* makeWorkspaceDetailColumn(const std::shared_ptr<WorkspaceState>& state, Gtk::Window&)
{
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_name("workspace-detail-column");
    label->set_hexpand(true);
    label->set_vexpand(true);
    auto update = [label, weak = std::weak_ptr<WorkspaceState>(state)] {
        if (auto strong = weak.lock()) label->set_text(std::string(rawValue(strong->route.get())));
    };
    update();
    auto connection = state->route.changed().connect(update);
    label->signal_destroy().connect([connection]() mutable { connection.disconnect(); });
    return label;
}

}  // namespace sorvane::workspace
