/*
 * Takes pictures of what the X server shows by running an outside program on a window id or on the
 * root window. For a single window it first lets GTK draw and syncs the display, so the picture is
 * not behind the widgets.
 */
#include "support/X11WindowCapture.h"

#include "support/MainContextPump.h"
#include "support/ProgramRun.h"
#include "support/TestEnvironment.h"
#include "support/WindowPicture.h"

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

#include <filesystem>

namespace sorvane::test {

unsigned long x11WindowID(GtkWidget* window)
{
    if (!GTK_IS_NATIVE(window)) return 0;
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    if (!surface || !GDK_IS_X11_SURFACE(surface)) return 0;
    return gdk_x11_surface_get_xid(surface);
}

namespace {

// ImageMagick's `import` of one X window (an id, or "root" for the screen).
bool captureWithImport(const std::string& window, const std::string& name)
{
    const auto folder = binaryDirectory() / "test-artifacts";
    std::filesystem::create_directories(folder);
    const auto file = folder / name;
    // A picture from an earlier run would otherwise pass the checks below when the capture fails.
    std::filesystem::remove(file);
    // The "png:" prefix sets the format whatever extension `name` has.
    const auto run = runProgram({"/usr/bin/import", "-window", window, "png:" + file.string()}, environmentWithout({}));
    return run.status == 0 && std::filesystem::exists(file) && std::filesystem::file_size(file) > 0;
}

}  // namespace

bool saveX11WindowCapture(GtkWidget* window, const std::string& name)
{
    const unsigned long xid = x11WindowID(window);
    // Without this, "0" would be passed on as a window id.
    if (xid == 0) return false;
    waitForTwoFrames(window);
    // The server's contents have what the last frame put there.
    gdk_display_sync(gtk_widget_get_display(window));
    return captureWithImport(std::to_string(xid), name);
}

bool saveX11ScreenCapture(const std::string& name)
{
    return captureWithImport("root", name);
}

}  // namespace sorvane::test
