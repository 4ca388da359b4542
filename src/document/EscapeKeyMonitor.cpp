/*
 * Hangs one capture-phase key controller on a root widget between start and stop.
 */
#include "document/EscapeKeyMonitor.h"

#include <gdk/gdkkeysyms.h>

namespace sorvane::document {

EscapeKeyMonitor::~EscapeKeyMonitor() { stop(); }

void EscapeKeyMonitor::start(Gtk::Widget& root, std::function<bool()> handler) {
    if (root_) return;
    monitor_ = Gtk::EventControllerKey::create();
    monitor_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    monitor_->signal_key_pressed().connect(
        [handler = std::move(handler)](guint keyval, guint, Gdk::ModifierType) {
            // Other keys, an empty handler or a false answer leave the key to the focused widget.
            return keyval == GDK_KEY_Escape && handler && handler();
        },
        false);
    root.add_controller(monitor_);
    root_ = &root;
}

void EscapeKeyMonitor::stop() {
    if (!root_) return;
    // root_ is a bare pointer, so the widget must still exist here.
    root_->remove_controller(monitor_);
    monitor_.reset();
    root_ = nullptr;
}

}  // namespace sorvane::document
