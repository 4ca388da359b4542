#pragma once

#include <gdkmm/display.h>
#include <gdkmm/rgba.h>

#include <glibmm/refptr.h>

namespace sorvane::workspace::ui {

/// The palette of the workspace views. The accent is one fixed blue in light
/// and dark appearance; the other three follow the theme and live as CSS
/// colours (`@workspace_hairline`, `@workspace_surface`,
/// `@workspace_control_background`) in the stylesheet install() adds.
struct WorkspaceStyle {
    /// sRGB (0, 107/255, 230/255), opaque.
    static const Gdk::RGBA& accent();

    /// Adds the workspace stylesheet and the bundled symbolic icons to
    /// `display`, once per display; every workspace widget calls it when it is
    /// made, so any order of creation works. Main thread.
    static void install(const Glib::RefPtr<Gdk::Display>& display);
    /// install() for the default display, when there is one.
    static void installForDefaultDisplay();
};

}  // namespace sorvane::workspace::ui
