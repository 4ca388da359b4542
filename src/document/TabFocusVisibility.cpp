/*
 * A key controller and a click gesture on the content share one TabFocus. A Tab key makes it
 * connect a one-shot handler to the window's focus change; that handler, another key, a click or
 * the end of the content disconnects it again. At most one window is watched at a time.
 */
#include "document/TabFocusVisibility.h"

#include <gtk/gtk.h>

namespace sorvane::document {
namespace {

// Lives as long as the content widget.
struct TabFocus {
    GWeakRef window;  // the window watched for the focus change, if any
    gulong focusChanged = 0;

    TabFocus() { g_weak_ref_init(&window, nullptr); }
    ~TabFocus() {
        forget();
        g_weak_ref_clear(&window);
    }
    // The weak reference yields a strong one, or null once the window is gone and the handler with
    // it. With nothing watched this changes nothing, so callers need no check.
    void forget() {
        if (auto* watched = static_cast<GtkWindow*>(g_weak_ref_get(&window))) {
            g_signal_handler_disconnect(watched, focusChanged);
            g_object_unref(watched);
        }
        g_weak_ref_set(&window, nullptr);
        focusChanged = 0;
    }
    void awaitFocusChange(GtkWindow* root) {
        // A second Tab before the focus has moved replaces the first watch. Otherwise two handlers
        // would be connected, with only the newer id kept for disconnecting.
        forget();
        g_weak_ref_set(&window, root);
        focusChanged = g_signal_connect(root, "notify::focus-widget",
                                        G_CALLBACK(+[](GtkWindow* changed, GParamSpec*, gpointer data) {
                                            // Disconnected first, so that one Tab marks one focus
                                            // change at most and later moves stay unmarked.
                                            static_cast<TabFocus*>(data)->forget();
                                            gtk_window_set_focus_visible(changed, TRUE);
                                        }),
                                        this);
    }
};

// Shift+Tab commonly arrives as ISO_Left_Tab rather than as Tab.
bool isTab(guint key) { return key == GDK_KEY_Tab || key == GDK_KEY_ISO_Left_Tab || key == GDK_KEY_KP_Tab; }

}  // namespace

void showFocusOnTab(Gtk::Widget& content) {
    auto* state = new TabFocus;
    g_object_set_data_full(G_OBJECT(content.gobj()), "sorvane-tab-focus", state,
                           [](gpointer data) { delete static_cast<TabFocus*>(data); });

    GtkEventController* keys = gtk_event_controller_key_new();
    // In the capture phase the content sees the key before a web view inside it can consume it.
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect(keys, "key-pressed",
                     G_CALLBACK(+[](GtkEventControllerKey* controller, guint key, guint, GdkModifierType,
                                    gpointer data) -> gboolean {
                         auto* tabFocus = static_cast<TabFocus*>(data);
                         if (!isTab(key)) {
                             tabFocus->forget();
                             return FALSE;
                         }
                         // A tab's content lies in the tabs' window: the root at the time of the key.
                         GtkWidget* widget = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
                         if (GtkRoot* root = gtk_widget_get_root(widget); GTK_IS_WINDOW(root)) {
                             tabFocus->awaitFocusChange(GTK_WINDOW(root));
                         }
                         return FALSE;
                     }),
                     state);
    gtk_widget_add_controller(content.gobj(), keys);

    GtkGesture* click = gtk_gesture_click_new();
    // Button 0 makes the gesture react to every mouse button, not just the primary one.
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), 0);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(click), GTK_PHASE_CAPTURE);
    g_signal_connect(click, "pressed", G_CALLBACK(+[](GtkGestureClick*, int, double, double, gpointer data) {
                         static_cast<TabFocus*>(data)->forget();
                     }),
                     state);
    gtk_widget_add_controller(content.gobj(), GTK_EVENT_CONTROLLER(click));
}

}  // namespace sorvane::document
