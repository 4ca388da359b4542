#include "document/MovedPageRepaint.h"

#include <webkit/webkit.h>

namespace sorvane::document {

namespace {

// Set on a web view whose next mapping is to repaint it.
constexpr const char* kArmedKey = "sorvane-repaint-when-mapped";
// Set once the web view's "map" handler is connected.
constexpr const char* kWatchedKey = "sorvane-repaint-watched";
constexpr int kFramesToWaitForASize = 3;

// One web view's repaint: a frame a pixel shorter once it is laid out, then
// its own height again on the next.
struct Repaint {
    GtkWidget* view = nullptr;
    bool shortened = false;
    int bottom = 0;
    int framesWithoutSize = 0;

    void restore()
    {
        if (shortened) gtk_widget_set_margin_bottom(view, bottom);
        shortened = false;
    }
};

gboolean repaintTick(GtkWidget* view, GdkFrameClock*, gpointer data)
{
    auto* repaint = static_cast<Repaint*>(data);
    if (repaint->shortened || !gtk_widget_get_mapped(view)) return G_SOURCE_REMOVE;
    // A view just mapped may be laid out only in this frame. One still
    // without a size a few frames on is left alone rather than keep the
    // frame clock running.
    if (gtk_widget_get_width(view) <= 0 || gtk_widget_get_height(view) <= 0)
        return ++repaint->framesWithoutSize < kFramesToWaitForASize ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
    repaint->bottom = gtk_widget_get_margin_bottom(view);
    gtk_widget_set_margin_bottom(view, repaint->bottom + 1);
    repaint->shortened = true;
    return G_SOURCE_CONTINUE;
}

void onMapped(GtkWidget* view, gpointer)
{
    if (!g_object_get_data(G_OBJECT(view), kArmedKey)) return;
    g_object_set_data(G_OBJECT(view), kArmedKey, nullptr);
    // The margin comes back however the callback ends: on the next frame, or
    // when the view is unmapped or unrealized first.
    gtk_widget_add_tick_callback(view, repaintTick, new Repaint{view}, [](gpointer data) {
        auto* repaint = static_cast<Repaint*>(data);
        repaint->restore();
        delete repaint;
    });
}

void arm(GtkWidget* widget)
{
    if (WEBKIT_IS_WEB_VIEW(widget) && gtk_widget_get_realized(widget)) {
        if (!g_object_get_data(G_OBJECT(widget), kWatchedKey)) {
            g_object_set_data(G_OBJECT(widget), kWatchedKey, GINT_TO_POINTER(1));
            g_signal_connect(widget, "map", G_CALLBACK(onMapped), nullptr);
        }
        g_object_set_data(G_OBJECT(widget), kArmedKey, GINT_TO_POINTER(1));
    }
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        arm(child);
}

}  // namespace

void repaintWebViewsOnceShownAgain(Gtk::Widget& page) { arm(GTK_WIDGET(page.gobj())); }

}  // namespace sorvane::document
