/*
 * Takes and gives back a single GTK logout inhibition, with cookie_ as the only state: any
 * non-zero value means held, which makes repeated calls harmless.
 */
#include "app/ui/SessionEndInhibit.h"

#include "platform/l10n/Localization.h"

#include <gtk/gtk.h>

#include <string>

namespace sorvane::app {

void SessionEndInhibit::hold(Gtk::Window* window) {
    if (cookie_ != 0) return;
    // Zero when there is no session manager to ask.
    const std::string reason = SV_L10N("There are unsaved changes", "Reason shown while logging out waits");
    // A zero result leaves the object not held, so the next hold() asks again.
    cookie_ = gtk_application_inhibit(application_.gobj(), window ? window->gobj() : nullptr,
                                      GTK_APPLICATION_INHIBIT_LOGOUT, reason.c_str());
}

void SessionEndInhibit::release() {
    if (cookie_ == 0) return;
    application_.uninhibit(cookie_);
    cookie_ = 0;
}

}  // namespace sorvane::app
