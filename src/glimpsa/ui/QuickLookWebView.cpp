/*
 * Wraps a WebKitGTK web view with two page-to-host message channels and two editing keys. create()
 * builds the object and its widget together and ties the object's life to the widget, so of() can
 * find it again from a bare GtkWidget pointer. Page messages enter through C callbacks, which turn
 * the JavaScript value into JSON and pass it to updateCursorRegions() or copyCode(). Key presses
 * travel through a shortcut controller to execute(). The signal handlers and shortcut targets hold
 * raw pointers to the object, so their lifetimes have to stay tied to the widget.
 */
#include "glimpsa/ui/QuickLookWebView.h"

#include "glimpsa/ui/CursorRegionScript.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace sorvane::glimpsa::ui {
namespace {

constexpr const char* kObjectKey = "sorvane-quick-look-web-view";

// Parses without exceptions, since one must not unwind through the C signal emission that calls
// the handlers. A missing JSON string and unparsable text both come back as nullopt, and the GLib
// string is freed before either result is used.
std::optional<nlohmann::json> messageBody(JSCValue* value)
{
    char* json = jsc_value_to_json(value, 0);
    if (!json) return std::nullopt;
    auto body = nlohmann::json::parse(json, nullptr, false);
    g_free(json);
    if (body.is_discarded()) return std::nullopt;
    return body;
}

void onCursorRegions(WebKitUserContentManager*, JSCValue* value, gpointer data)
{
    if (auto body = messageBody(value)) static_cast<QuickLookWebView*>(data)->updateCursorRegions(*body);
}

void onCopyCode(WebKitUserContentManager*, JSCValue* value, gpointer data)
{
    // Values other than strings are dropped here. The text is wrapped in a JSON string because
    // copyCode() takes a message body.
    if (jsc_value_is_string(value)) {
        char* text = jsc_value_to_string(value);
        static_cast<QuickLookWebView*>(data)->copyCode(nlohmann::json(std::string(text ? text : "")));
        g_free(text);
    }
}

using ShortcutTarget = std::pair<QuickLookWebView*, EditingCommand>;

gboolean runEditingShortcut(GtkWidget*, GVariant*, gpointer data)
{
    // The target belongs to the shortcut action, so it is borrowed here and must not be deleted.
    const auto* target = static_cast<ShortcutTarget*>(data);
    target->first->execute(target->second);
    // execute() does not invoke this hook itself, so a direct call to execute() goes unreported.
    if (target->first->onEditingCommand) target->first->onEditingCommand(target->second);
    // TRUE marks the key as handled, which stops it from reaching the page as well.
    return TRUE;
}

void addEditingShortcut(GtkShortcutController* controller, const char* accelerator, QuickLookWebView* view,
                        EditingCommand command)
{
    // The action owns the heap-allocated target and deletes it through the destroy callback. The
    // shortcut takes over the trigger and the action, and the controller takes over the shortcut,
    // so nothing is released here.
    GtkShortcutAction* action =
        gtk_callback_action_new(runEditingShortcut, new ShortcutTarget(view, command),
                                [](gpointer data) { delete static_cast<ShortcutTarget*>(data); });
    gtk_shortcut_controller_add_shortcut(controller,
                                         gtk_shortcut_new(gtk_shortcut_trigger_parse_string(accelerator), action));
}

}  // namespace

QuickLookWebView& QuickLookWebView::create()
{
    auto* self = new QuickLookWebView();
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(manager, "velmoraCursorRegions", nullptr);
    webkit_user_content_manager_register_script_message_handler(manager, "velmoraCopyCode", nullptr);
    g_signal_connect(manager, "script-message-received::velmoraCursorRegions", G_CALLBACK(onCursorRegions), self);
    g_signal_connect(manager, "script-message-received::velmoraCopyCode", G_CALLBACK(onCopyCode), self);
    // Messages carry no frame here, so the script runs in the top frame only
    // and subframes have nothing that posts regions.
    const std::string script(cursorRegionScript());
    // Injection at document start puts the script in place before the page's own scripts run.
    WebKitUserScript* userScript =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, userScript);
    webkit_user_script_unref(userScript);

    // The content manager is passed as a construction property, so script and handlers are in
    // place before the view can load anything. The view keeps its own reference, which is why the
    // local one is dropped next.
    self->widget_ = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, nullptr));
    g_object_unref(manager);
    // From here on the widget owns the object: finalizing the widget runs this deleter. Nobody
    // else may delete the object.
    g_object_set_data_full(G_OBJECT(self->widget_), kObjectKey, self, [](gpointer data) {
        delete static_cast<QuickLookWebView*>(data);
    });
    // The manager outlives nothing of ours: its handlers go with the view.
    g_signal_connect_object(self->widget_, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                                WebKitUserContentManager* content =
                                    webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(widget));
                                // Handlers are matched by their data pointer, which is the same
                                // self that create() connected. The object data is still attached
                                // while "destroy" is emitted, so of() finds it.
                                g_signal_handlers_disconnect_matched(content, G_SIGNAL_MATCH_DATA, 0, 0, nullptr,
                                                                     nullptr, of(widget));
                            }),
                            nullptr, G_CONNECT_DEFAULT);

    // Keyval triggers match the modifiers exactly, so Ctrl+Shift+C and
    // Alt+C reach the page untouched.
    GtkEventController* keys = gtk_shortcut_controller_new();
    // The capture phase lets the shortcuts see the key before the web view handles it.
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    addEditingShortcut(GTK_SHORTCUT_CONTROLLER(keys), "<Control>a", self, EditingCommand::selectAll);
    addEditingShortcut(GTK_SHORTCUT_CONTROLLER(keys), "<Control>c", self, EditingCommand::copy);
    gtk_widget_add_controller(self->widget_, keys);
    return *self;
}

QuickLookWebView* QuickLookWebView::of(GtkWidget* widget)
{
    return widget ? static_cast<QuickLookWebView*>(g_object_get_data(G_OBJECT(widget), kObjectKey)) : nullptr;
}

WebKitWebView* QuickLookWebView::webView() const
{
    return WEBKIT_WEB_VIEW(widget_);
}

void QuickLookWebView::updateCursorRegions(const nlohmann::json& body)
{
    const ViewRect bounds{0, 0, static_cast<double>(gtk_widget_get_width(widget_)),
                          static_cast<double>(gtk_widget_get_height(widget_))};
    // When the body yields no regions value, the previous regions stay. The bounds are the
    // widget's size at the time the message arrives.
    if (auto regions = parseCursorRegions(body, bounds)) cursorRegions_ = std::move(*regions);
    // WebKitGTK sets the CSS cursor of the element under the pointer itself;
    // the regions are kept, and there is nothing to apply.
}

void QuickLookWebView::copyCode(const nlohmann::json& body)
{
    if (const auto text = codeCopyText(body))
        gdk_clipboard_set_text(gtk_widget_get_clipboard(widget_), text->c_str());
}

void QuickLookWebView::execute(EditingCommand command)
{
    webkit_web_view_execute_editing_command(
        webView(), command == EditingCommand::selectAll ? WEBKIT_EDITING_COMMAND_SELECT_ALL : WEBKIT_EDITING_COMMAND_COPY);
}

}  // namespace sorvane::glimpsa::ui
