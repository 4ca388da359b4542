#pragma once

#include <gtkmm/application.h>
#include <gtkmm/window.h>

namespace sorvane::platform {

/// The application's active window, or null. Not
/// Gtk::Application::get_active_window(): gtkmm 4.8's keeps a reference on
/// the window, which then never leaves memory. Main thread.
inline Gtk::Window* activeWindow(Gtk::Application& application)
{
    return Glib::wrap(gtk_application_get_active_window(application.gobj()));
}

}  // namespace sorvane::platform
