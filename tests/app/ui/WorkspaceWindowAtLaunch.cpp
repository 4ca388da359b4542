/*
 * Finds the workspace window by its title among the windows of the default application, either to
 * close it or to run a body when it is visible. Without a default Gtk::Application, closing does
 * nothing, while the wait looks again every 10 ms.
 */
#include "WorkspaceWindowAtLaunch.h"

#include <glibmm/main.h>
#include <gtkmm/application.h>

namespace sorvane::test {

namespace {

constexpr const char* kWorkspaceWindowTitle = "Quarlo";

}  // namespace

void closeWorkspaceWindow() {
    auto* application = dynamic_cast<Gtk::Application*>(Gio::Application::get_default().get());
    if (!application) return;
    for (Gtk::Window* window : application->get_windows()) {
        if (window->get_title() == kWorkspaceWindowTitle) window->close();
    }
}

void onceTheWorkspaceWindowShows(std::function<void()> body) {
    Glib::signal_timeout().connect(
        [body = std::move(body)] {
            auto* application = dynamic_cast<Gtk::Application*>(Gio::Application::get_default().get());
            if (!application) return true;
            for (Gtk::Window* window : application->get_windows()) {
                if (window->get_title() == kWorkspaceWindowTitle && window->get_visible()) {
                    body();
                    // Returning false removes the timer, so `body` runs only once.
                    return false;
                }
            }
            return true;
        },
        10);
}

}  // namespace sorvane::test
