#pragma once

#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/widget.h>

#include <functional>

namespace sorvane::document {

/// Lets a popover or settings screen react to Escape wherever the keyboard
/// focus is inside `root`, before the focused widget sees the key. Main
/// thread. Owners stop it when their screen goes away; destruction stops it
/// too, so that no handler outlives what it refers to.
class EscapeKeyMonitor {
public:
    EscapeKeyMonitor() = default;
    ~EscapeKeyMonitor();
    EscapeKeyMonitor(const EscapeKeyMonitor&) = delete;
    EscapeKeyMonitor& operator=(const EscapeKeyMonitor&) = delete;

    /// Installs a capture-phase key controller on `root` that calls
    /// `handler` for Escape; true from the handler consumes the key. Does
    /// nothing while a monitor is installed (the earlier handler stays).
    void start(Gtk::Widget& root, std::function<bool()> handler);
    /// Removes the installed monitor; nothing when none is installed.
    void stop();
    bool isRunning() const { return root_ != nullptr; }

private:
    Gtk::Widget* root_ = nullptr;
    Glib::RefPtr<Gtk::EventControllerKey> monitor_;
};

}  // namespace sorvane::document
