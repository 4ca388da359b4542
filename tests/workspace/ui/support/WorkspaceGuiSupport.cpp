/*
 * Helpers for tests that look inside widget trees, run outside tools and send real key presses to
 * a window. The waits here turn the default main context instead of blocking, since the window
 * under test lives in this same process and must keep answering the X server and the bus
 * meanwhile. Keyboard helpers build on one another: focusOnScreen() gives the window the X focus,
 * typeKey() sends to whatever holds it, and tabTo() repeats Tab until a widget has the focus.
 */
#include "WorkspaceGuiSupport.h"

#include <gdk/x11/gdkx.h>
#include <gio/gio.h>

#include <cstdlib>
#include <thread>

namespace sorvane::workspace::ui::gui {

// Searches depth first, the root included, and returns the first match in child order. A widget
// without a name of its own reports its class name, so "GtkLabel" would find the first unnamed
// label.
GtkWidget* findNamed(GtkWidget* root, const std::string& name)
{
    if (!root) return nullptr;
    if (name == gtk_widget_get_name(root)) return root;
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child)) {
        if (GtkWidget* found = findNamed(child, name)) return found;
    }
    return nullptr;
}

// The text has to match a label as a whole. With visibleOnly a hidden widget ends the search of
// its entire subtree, so a visible label inside a hidden box does not count; the root's own
// ancestors are not looked at.
bool showsLabel(GtkWidget* root, const std::string& text, bool visibleOnly)
{
    if (!root || (visibleOnly && !gtk_widget_get_visible(root))) return false;
    if (GTK_IS_LABEL(root) && text == gtk_label_get_text(GTK_LABEL(root))) return true;
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child)) {
        if (showsLabel(child, text, visibleOnly)) return true;
    }
    return false;
}

void click(GtkWidget* button)
{
    g_signal_emit_by_name(button, "clicked");
}

std::optional<std::string> runWhilePumping(const std::vector<std::string>& argv, std::chrono::seconds limit)
{
    std::vector<const char*> args;
    // The pointers borrow from argv, which outlives the call, and GLib finds the end of the list
    // by the closing null.
    for (const auto& arg : argv) args.push_back(arg.c_str());
    args.push_back(nullptr);
    GError* error = nullptr;
    GSubprocess* process = g_subprocess_newv(args.data(), G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error);
    if (!process) {
        g_clear_error(&error);
        return std::nullopt;
    }
    struct Reply {
        bool done = false;
        bool ok = false;
        std::string out;
    } reply;
    g_subprocess_communicate_utf8_async(
        process, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* reply = static_cast<Reply*>(data);
            char* out = nullptr;
            reply->ok = g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), result, &out, nullptr, nullptr);
            if (out) reply->out = out;
            g_free(out);
            reply->done = true;
        },
        &reply);
    // The callback writes into reply on this stack frame, so the function must not return before
    // it has run, not even after the limit.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!reply.done && std::chrono::steady_clock::now() < deadline) {
        // The iteration does not block, or the deadline could pass unseen; the short sleep comes
        // in when nothing was ready, to keep the loop from spinning.
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!reply.done) {
        // Killing the process closes its pipe, which completes the pending read and lets the loop
        // below end.
        g_subprocess_force_exit(process);
        while (!reply.done) g_main_context_iteration(nullptr, TRUE);
        g_object_unref(process);
        return std::nullopt;
    }
    // The exit status has a meaning only for a process that exited by itself, so that is asked
    // first; one ended by a signal counts as failed.
    const bool exited = g_subprocess_get_if_exited(process) && g_subprocess_get_exit_status(process) == 0;
    g_object_unref(process);
    if (!reply.ok || !exited) return std::nullopt;
    return reply.out;
}

bool sessionBusRoundTrip(std::chrono::seconds limit)
{
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return false;
    // The bus answers one connection's calls in the order they came, and
    // GIO hands the answers to the main context in the order they arrive.
    auto* done = new bool(false);
    g_dbus_connection_call(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", nullptr, nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // An error reply counts as an answer as well. What matters is that it arrived, and
            // with it the replies this connection was owed before.
            if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr))
                g_variant_unref(reply);
            *static_cast<bool*>(data) = true;
        },
        done);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!*done && std::chrono::steady_clock::now() < deadline) {
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const bool answered = *done;
    // An answer still to come writes to the flag; it is left to it.
    if (answered) delete done;
    g_object_unref(bus);
    return answered;
}

std::optional<double> meanGrey(const std::string& pngPath)
{
    // The picture is reduced to grey and its mean printed as a fraction from 0 to 1; "info:" sends
    // that text to standard output in place of an image.
    const auto out = runWhilePumping({"/usr/bin/convert", pngPath, "-colorspace", "Gray", "-format", "%[fx:mean]", "info:"});
    if (!out || out->empty()) return std::nullopt;
    return std::strtod(out->c_str(), nullptr);
}

unsigned toplevelCount()
{
    // The list belongs to GTK and is not released here. It also holds windows that are hidden but
    // not destroyed.
    return g_list_model_get_n_items(gtk_window_get_toplevels());
}

namespace {

// Turns the default main context until `done`, for at most 30 seconds.
bool pumpUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The condition comes before the deadline, so one that already holds returns true without
    // turning the loop.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace

bool focusOnScreen(GtkWindow* window)
{
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    // A window that is not realized has no surface, and xdotool can address only an X11 window, by
    // its id.
    if (!surface || !GDK_IS_X11_SURFACE(surface)) return false;
    const std::string id = std::to_string(gdk_x11_surface_get_xid(surface));
    if (!runWhilePumping({"/usr/bin/xdotool", "windowraise", id, "windowfocus", "--sync", id})) return false;
    // xdotool returns once the X server has moved the focus; GTK learns of it from an event that
    // still has to be handled here.
    return pumpUntil([window] { return gtk_window_is_active(window); });
}

// The key goes to whichever window holds the X focus, so focusOnScreen() comes first. True means
// that xdotool sent it, not that a widget has handled it yet.
bool typeKey(const std::string& key)
{
    return runWhilePumping({"/usr/bin/xdotool", "key", "--clearmodifiers", key}).has_value();
}

bool tabTo(GtkWindow* window, GtkWidget* target)
{
    for (int presses = 0; presses < 20; ++presses) {
        if (gtk_window_get_focus(window) == target) return true;
        GtkWidget* before = gtk_window_get_focus(window);
        if (!typeKey("Tab")) return false;
        // Waits for the focus to move before the next press; otherwise a second Tab could be sent
        // while the first was under way and carry the focus past the target. If the focus stays
        // where it is, this gives up after 30 seconds.
        if (!pumpUntil([&] { return gtk_window_get_focus(window) != before; })) return false;
    }
    // The loop checks before each press, so a target reached by the twentieth Tab is noticed here.
    return gtk_window_get_focus(window) == target;
}

}  // namespace sorvane::workspace::ui::gui
