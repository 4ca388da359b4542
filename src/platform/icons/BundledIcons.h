#pragma once

#include <gdkmm/display.h>

namespace sorvane::platform {

/// Lets `display`'s icon theme find the program's own symbols (the bundled
/// icon folder holds a hicolor theme folder, where GTK recolours symbolic
/// icons to the text's colour). Adding a search path makes GTK load every
/// icon again in every window, so the folder is added once per display,
/// however many windows ask. Nothing for a null display. Main thread.
void addBundledIcons(const Glib::RefPtr<Gdk::Display>& display);

}  // namespace sorvane::platform
