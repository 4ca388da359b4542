/*
 * Shows a plug-in's preview in a GTK window, either as a finished reply in a web view or as the
 * plug-in's own widget. Both ways build the window first, fill it, and then block in a main loop
 * that the window's destruction ends. A WindowRun on the caller's stack links the window to that
 * loop. The web view borrows the reply's memory, so the reply is freed only after the loop has
 * ended.
 */
#include "glimpsa/host/HostWindows.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace sorvane::glimpsa::host {
namespace {

constexpr int kPreviewSize = 900;

// Shared by runUntilClosed, which sets the loop, and the destroy handler, which quits it. The loop
// is null until then, and the handler relies on that.
struct WindowRun {
    GMainLoop* loop = nullptr;
    int status = 0;
};

// Space and Escape close a preview window, as the desktop's previewers do.
gboolean onKey(GtkEventControllerKey*, guint keyval, guint, GdkModifierType, gpointer window)
{
    if (keyval != GDK_KEY_space && keyval != GDK_KEY_Escape) return FALSE;
    gtk_window_close(GTK_WINDOW(window));
    return TRUE;
}

GtkWidget* makeWindowForRun(const std::filesystem::path& file, WindowRun& run);

bool initialiseDisplay()
{
    // Unlike gtk_init, this returns false without a display instead of ending the process, so the
    // message can name the way that needs none.
    if (gtk_init_check()) return true;
    std::fprintf(stderr, "glimpsa-host: no display to show the preview on; use --data --out DIR.\n");
    return false;
}

int runUntilClosed(GtkWidget* window, WindowRun& run)
{
    // The loop is stored before the window is presented, so a close from then on finds a loop to
    // quit.
    run.loop = g_main_loop_new(nullptr, FALSE);
    gtk_window_present(GTK_WINDOW(window));
    g_main_loop_run(run.loop);
    g_main_loop_unref(run.loop);
    return run.status;
}

// The reply each web view shows, for the one "cid" scheme handler.
constexpr const char* kReplyKey = "glimpsa-reply";

// One handler serves every web view in the process, so it finds the right reply through the view
// that made the request. For "cid:x-1" the path is "x-1", which must equal an identifier exactly.
// A missing view, reply or path skips the loop and ends in the not-found error.
void serveAttachment(WebKitURISchemeRequest* request, gpointer)
{
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    const auto* reply = view ? static_cast<const GlimpsaReply*>(g_object_get_data(G_OBJECT(view), kReplyKey)) : nullptr;
    const char* path = webkit_uri_scheme_request_get_path(request);
    for (std::size_t i = 0; reply && path && i < reply->attachment_count; ++i) {
        const GlimpsaAttachment& attachment = reply->attachments[i];
        if (std::strcmp(attachment.identifier, path) != 0) continue;
        // No free function is given: the stream reads straight from the reply's memory, which must
        // therefore stay alive while the view can still load.
        GInputStream* stream = g_memory_input_stream_new_from_data(attachment.data, attachment.size, nullptr);
        webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(attachment.size),
                                         attachment.content_type);
        // The request holds its own reference to the stream, so only the local one is dropped.
        g_object_unref(stream);
        return;
    }
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "No such attachment");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

// The reply is shown as it is; links in it are not followed.
gboolean refuseLinks(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
{
    // A response decision is not a navigation decision, so the cast below would be wrong for it.
    // FALSE leaves it to WebKit's default.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    // The page's own first load is neither a click nor a new window and so passes. New windows are
    // refused however they were asked for.
    if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
        type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

GtkWidget* makeDataReplyView(const GlimpsaReply& reply)
{
    // A static initialiser runs once per process, as the scheme may be registered only once on the
    // shared default context.
    static const bool registered = [] {
        webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), "cid", serveAttachment, nullptr,
                                               nullptr);
        return true;
    }();
    (void)registered;
    GtkWidget* view = webkit_web_view_new();
    // Only the pointer is stored, and before loading starts, so the first picture request already
    // finds it. The const is cast away for GLib's signature; serveAttachment only reads.
    g_object_set_data(G_OBJECT(view), kReplyKey, const_cast<GlimpsaReply*>(&reply));
    g_signal_connect(view, "decide-policy", G_CALLBACK(refuseLinks), nullptr);
    // The reply gives a pointer and a size, while WebKit wants a terminated string, so the copy
    // supplies the end.
    const std::string html(reply.html, reply.html_size);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), html.c_str(), nullptr);
    return view;
}

GtkWidget* makePreviewWindow(const std::filesystem::path& file)
{
    GtkWidget* window = gtk_window_new();
    // A file name is bytes; the title must be UTF-8 (GTK and the
    // accessibility bus fail on anything else).
    gchar* title = g_filename_display_basename(file.c_str());
    gtk_window_set_title(GTK_WINDOW(window), title);
    g_free(title);
    gtk_window_set_default_size(GTK_WINDOW(window), kPreviewSize, kPreviewSize);
    GtkEventController* keys = gtk_event_controller_key_new();
    // In the capture phase the window sees keys before its focused child, which could otherwise
    // use Space for scrolling.
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect(keys, "key-pressed", G_CALLBACK(onKey), window);
    // The window takes ownership of the controller, so it is not released here.
    gtk_widget_add_controller(window, keys);
    return window;
}

namespace {

GtkWidget* makeWindowForRun(const std::filesystem::path& file, WindowRun& run)
{
    GtkWidget* window = makePreviewWindow(file);
    // A window closed before the loop runs (a file that cannot be read) has
    // no loop to end.
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         if (GMainLoop* loop = static_cast<WindowRun*>(data)->loop) g_main_loop_quit(loop);
                     }),
                     &run);
    return window;
}

}  // namespace

// The reply is made before GTK starts, so a file that fails is reported even without a display.
// The error text comes from the plug-in and goes back to its own freeString.
int runDataWindow(const LoadedPlugin& plugin, const std::filesystem::path& file)
{
    const std::string appGroup = plugin.description().appGroup;
    // The environment points into appGroup, which must stay in scope while it is used; an empty
    // group is passed as null.
    GlimpsaEnvironment environment{appGroup.empty() ? nullptr : appGroup.c_str(), nullptr, nullptr};
    char* error = nullptr;
    GlimpsaReply* reply = plugin.provideReply(file.c_str(), &environment, &error);
    if (!reply) {
        std::fprintf(stderr, "glimpsa-host: %s\n", error ? error : "The preview failed.");
        plugin.freeString(error);
        return 1;
    }
    if (!initialiseDisplay()) {
        plugin.freeReply(reply);
        return 1;
    }
    WindowRun run;
    GtkWidget* window = makeWindowForRun(file, run);
    gtk_window_set_child(GTK_WINDOW(window), makeDataReplyView(*reply));
    const int status = runUntilClosed(window, run);
    plugin.freeReply(reply);
    return status;
}

int runViewWindow(const LoadedPlugin& plugin, const std::filesystem::path& file)
{
    // LoadedPlugin::open sets both controller functions or neither, so testing one is enough.
    if (!plugin.controllerNew) {
        std::fprintf(stderr, "glimpsa-host: the plug-in has no view preview; use --data.\n");
        return 1;
    }
    if (!initialiseDisplay()) return 1;
    const std::string appGroup = plugin.description().appGroup;
    GlimpsaEnvironment environment{appGroup.empty() ? nullptr : appGroup.c_str(), nullptr, nullptr};
    WindowRun run;
    GtkWidget* window = makeWindowForRun(file, run);
    GtkWidget* controller = plugin.controllerNew(&environment);
    gtk_window_set_child(GTK_WINDOW(window), controller);
    std::string failure;
    plugin.controllerPrepare(
        controller, file.c_str(),
        [](const char* error, void* data) {
            if (error) *static_cast<std::string*>(data) = error;
        },
        &failure);
    // Checked as soon as the call returns, so only an error reported during the call stops the run
    // here. The loop is still null, and destroying the window quits nothing.
    if (!failure.empty()) {
        std::fprintf(stderr, "glimpsa-host: %s\n", failure.c_str());
        gtk_window_destroy(GTK_WINDOW(window));
        return 1;
    }
    return runUntilClosed(window, run);
}

}  // namespace sorvane::glimpsa::host
