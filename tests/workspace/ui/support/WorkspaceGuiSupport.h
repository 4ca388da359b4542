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

/// Gives `window` the X server's input focus, as a click on it would, and
/// waits until GTK counts it active; false when that did not happen in time.
bool focusOnScreen(GtkWindow* window);
/// Types one key on the X server's keyboard (an xdotool key name: "Tab",
/// "Return", "Escape"), so that it travels GTK's whole route to the focused
/// widget; false when the key could not be typed.
bool typeKey(const std::string& key);
/// Types Tab into the active `window` until `target` has the keyboard focus;
/// false when the focus went round without reaching it.
bool tabTo(GtkWindow* window, GtkWidget* target);

}  // namespace sorvane::workspace::ui::gui
