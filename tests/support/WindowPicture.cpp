#include "support/WindowPicture.h"

#include "support/TestEnvironment.h"

#include <gtk/gtk.h>

#include <filesystem>

namespace sorvane::test {

GdkTexture* drawWindow(GtkWidget* window)
{
    const int width = gtk_widget_get_width(window);
    const int height = gtk_widget_get_height(window);
    GdkPaintable* paintable = gtk_widget_paintable_new(window);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    g_object_unref(paintable);
    if (!node) return nullptr;
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window));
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

}  // namespace sorvane::test
