#pragma once

#include <gtkmm/application.h>
#include <gtkmm/window.h>

namespace sorvane::app {

/// Asks the desktop's session manager to hold off logging out (and shutting
/// down) while there are edits the user has not decided about. The session
/// then waits and tells the user why instead of ending the program. Nothing
/// is held where GTK found no session manager. Must be released before the
/// application shuts down. Main thread.
class SessionEndInhibit {
public:
    explicit SessionEndInhibit(Gtk::Application& application) : application_(application) {}
    ~SessionEndInhibit() { release(); }
    SessionEndInhibit(const SessionEndInhibit&) = delete;
    SessionEndInhibit& operator=(const SessionEndInhibit&) = delete;

    /// Holds the session's end off on behalf of `window` (may be null);
    /// nothing more while held.
    void hold(Gtk::Window* window);
    void release();
    bool isHeld() const { return cookie_ != 0; }

private:
    Gtk::Application& application_;
    unsigned cookie_ = 0;
};

}  // namespace sorvane::app
