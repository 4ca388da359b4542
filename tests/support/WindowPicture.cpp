#include "support/WindowPicture.h"

#include "support/MainContextPump.h"
#include "support/TestEnvironment.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <filesystem>

namespace sorvane::test {

GdkTexture* drawWindow(GtkWidget* window) { return drawWidget(window); }

GdkTexture* drawWidget(GtkWidget* widget)
{
    GtkNative* native = gtk_widget_get_native(widget);
    if (!native) return nullptr;
    const int width = gtk_widget_get_width(widget);
    const int height = gtk_widget_get_height(widget);
    GdkPaintable* paintable = gtk_widget_paintable_new(widget);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    g_object_unref(paintable);
    if (!node) return nullptr;
    GskRenderer* renderer = gtk_native_get_renderer(native);
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &bounds);
    gsk_render_node_unref(node);
    return texture;
}

bool saveWindowPicture(GtkWidget* window, const std::string& name)
{
    const auto folder = binaryDirectory() / "test-artifacts";
    std::filesystem::create_directories(folder);
    GdkTexture* texture = drawWindow(window);
    if (!texture) return false;
    const bool saved = gdk_texture_save_to_png(texture, (folder / name).c_str());
    g_object_unref(texture);
    return saved;
}

void waitForTwoFrames(GtkWidget* window)
{
    // A window just presented is mapped (and gets its frame clock) only once
    // the X server answers, which on a loaded machine takes a while.
    if (gtk_widget_get_visible(window))
        pumpUntil(
            nullptr,
            [&] { return gtk_widget_get_mapped(window) && gtk_widget_get_width(window) > 0 &&
                         gtk_widget_get_height(window) > 0; },
            std::chrono::seconds(30));
    if (GdkFrameClock* frames = gtk_widget_get_frame_clock(window)) {
        const gint64 before = gdk_frame_clock_get_frame_counter(frames);
        pumpUntil(
            nullptr,
            [&] {
                if (gdk_frame_clock_get_frame_counter(frames) > before + 1) return true;
                gtk_widget_queue_draw(window);
                return false;
            },
            std::chrono::seconds(30));
    }
}

bool saveScreenshot(GtkWidget* window, const std::string& name)
{
    // The picture is the window as its next frame lays it out and draws it.
    // A window that has drawn nothing yet (a sheet just presented on a loaded
    // machine) gets a few more frames.
    for (int attempt = 0; attempt < 5; ++attempt) {
        waitForTwoFrames(window);
        if (saveWindowPicture(window, name)) return true;
    }
    std::fprintf(stderr, "no picture of %s: visible %d, mapped %d, %dx%d\n", name.c_str(),
                 int(gtk_widget_get_visible(window)), int(gtk_widget_get_mapped(window)), gtk_widget_get_width(window),
                 gtk_widget_get_height(window));
    return false;
}

}  // namespace sorvane::test
