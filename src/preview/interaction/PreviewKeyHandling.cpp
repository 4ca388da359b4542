/*
 * Turns key presses on the preview's web view into scroll commands. The constructor attaches a key
 * controller, its handler maps the key and modifiers to a command, and the scrolling object
 * carries that command out. Keys without a command are passed on.
 */
#include "preview/interaction/PreviewKeyHandling.h"

#include <gtk/gtk.h>

namespace sorvane::preview::interaction {

PreviewKeyHandling::PreviewKeyHandling(MarkdownWebView& view, PreviewScrolling& scrolling)
    : view_(view), scrolling_(scrolling) {
    controller_ = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(controller_, GTK_PHASE_CAPTURE);
    g_signal_connect(controller_, "key-pressed", G_CALLBACK(keyPressed), this);
    gtk_widget_add_controller(view_.widget(), controller_);
}

PreviewKeyHandling::~PreviewKeyHandling() {
    // The web view owns the controller, and removing it may free it, so the handler is
    // disconnected while the pointer is still valid.
    g_signal_handlers_disconnect_by_data(controller_, this);
    gtk_widget_remove_controller(view_.widget(), controller_);
}

std::optional<ScrollCommand> PreviewKeyHandling::scrollCommandForKey(guint keyval, GdkModifierType state) {
    // Drops lock and mouse button bits so that the exact comparisons below work: Alt+Up with Caps
    // Lock on still equals GDK_ALT_MASK and gives previousHeading.
    const auto modifiers = state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK | GDK_META_MASK);
    // The keypad sends key values of its own, so both forms are tested.
    const bool up = keyval == GDK_KEY_Up || keyval == GDK_KEY_KP_Up;
    const bool down = keyval == GDK_KEY_Down || keyval == GDK_KEY_KP_Down;
    const bool home = keyval == GDK_KEY_Home || keyval == GDK_KEY_KP_Home;
    const bool end = keyval == GDK_KEY_End || keyval == GDK_KEY_KP_End;
    // The match is exact, so a combination such as Ctrl+Alt+Up fits neither block and ends at the
    // test for remaining modifiers.
    if (modifiers == GDK_ALT_MASK) {
        if (up) return ScrollCommand::previousHeading;
        if (down) return ScrollCommand::nextHeading;
        return std::nullopt;
    }
    if (modifiers == GDK_CONTROL_MASK) {
        if (up || home) return ScrollCommand::documentStart;
        if (down || end) return ScrollCommand::documentEnd;
        return std::nullopt;
    }
    if (modifiers != 0) return std::nullopt;
    if (keyval == GDK_KEY_Page_Up || keyval == GDK_KEY_KP_Page_Up) return ScrollCommand::pageUp;
    if (keyval == GDK_KEY_Page_Down || keyval == GDK_KEY_KP_Page_Down) return ScrollCommand::pageDown;
    if (home) return ScrollCommand::documentStart;
    if (end) return ScrollCommand::documentEnd;
    return std::nullopt;
}

gboolean PreviewKeyHandling::keyPressed(GtkEventController*, guint keyval, guint, GdkModifierType state,
                                        gpointer data) {
    auto* self = static_cast<PreviewKeyHandling*>(data);
    auto command = scrollCommandForKey(keyval, state);
    if (!command) return FALSE;
    // The result doubles as the signal's answer: TRUE consumes the key, while FALSE lets it travel
    // on to the web view.
    return self->scrolling_.performScrollCommand(*command);
}

}  // namespace sorvane::preview::interaction
