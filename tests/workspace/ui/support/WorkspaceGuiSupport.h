#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::workspace::ui::gui {

/// The first widget below `root` (itself included) with the widget name `name`.
GtkWidget* findNamed(GtkWidget* root, const std::string& name);
/// Whether a label below `root` shows exactly `text` (visible ones only when asked).
bool showsLabel(GtkWidget* root, const std::string& text, bool visibleOnly = true);
/// Clicks a button as the user would.
void click(GtkWidget* button);

/// Runs a program and the default main context together until the program
/// ends (so it may talk to this process over the bus); its standard output,
/// or nothing when it failed or outran `limit`.
std::optional<std::string> runWhilePumping(const std::vector<std::string>& argv,
                                           std::chrono::seconds limit = std::chrono::seconds(60));

/// Calls the session bus itself, on this process's shared connection, and
/// pumps the default main context until the answer has been handled: the
/// answers to the calls made on that connection before it have been handled
/// then too. False when no answer came within `limit`.
bool sessionBusRoundTrip(std::chrono::seconds limit = std::chrono::seconds(30));

/// The mean grey of a PNG (0 black to 1 white) as ImageMagick computes it.
std::optional<double> meanGrey(const std::string& pngPath);

/// Number of GTK toplevels that exist.
unsigned toplevelCount();

}  // namespace sorvane::workspace::ui::gui
