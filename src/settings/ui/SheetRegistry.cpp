/*
 * Keeps a map from each parent window to its sheet, the sheet's kind and the id of the "hide"
 * handler. An entry can end in three ways: the sheet hides or is removed, the parent is destroyed,
 * or the sheet is destroyed. Each path erases the entry and detaches the hooks that add() left on
 * whichever window is still alive. The map holds plain pointers and owns neither window.
 */
#include "settings/ui/SheetRegistry.h"

namespace sorvane::settings::ui {

SheetRegistry& SheetRegistry::shared()
{
    static SheetRegistry registry;
    return registry;
}

bool SheetRegistry::add(Gtk::Window& parent, Gtk::Window& sheet, std::string kind)
{
    // Checked before anything is connected, since overwriting an entry would lose the handler id
    // needed to disconnect the old sheet.
    if (hasSheet(parent)) return false;
    GtkWindow* parentWindow = parent.gobj();
    GtkWindow* sheetWindow = sheet.gobj();
    const gulong hide = g_signal_connect(sheetWindow, "hide", G_CALLBACK(+[](GtkWidget* widget, gpointer registry) {
                                             static_cast<SheetRegistry*>(registry)->remove(
                                                 *Glib::wrap(GTK_WINDOW(widget)));
                                         }),
                                         this);
    sheets_[parentWindow] = {sheetWindow, std::move(kind), hide};
    g_object_weak_ref(G_OBJECT(parentWindow), &SheetRegistry::parentGone, this);
    g_object_weak_ref(G_OBJECT(sheetWindow), &SheetRegistry::sheetGone, this);
    return true;
}

Gtk::Window* SheetRegistry::sheet(const Gtk::Window& parent) const
{
    auto found = sheets_.find(parent.gobj());
    return found == sheets_.end() ? nullptr : Glib::wrap(found->second.sheet);
}

std::string SheetRegistry::kind(const Gtk::Window& parent) const
{
    auto found = sheets_.find(parent.gobj());
    return found == sheets_.end() ? std::string() : found->second.kind;
}

void SheetRegistry::remove(Gtk::Window& sheet)
{
    for (auto it = sheets_.begin(); it != sheets_.end(); ++it) {
        if (it->second.sheet != sheet.gobj()) continue;
        // The sheet's hooks go first, because forget() erases the entry that holds the pointer and
        // the id.
        g_signal_handler_disconnect(it->second.sheet, it->second.hideHandler);
        g_object_weak_unref(G_OBJECT(it->second.sheet), &SheetRegistry::sheetGone, this);
        forget(const_cast<GtkWindow*>(it->first));
        return;
    }
}

void SheetRegistry::forget(GtkWindow* parent)
{
    g_object_weak_unref(G_OBJECT(parent), &SheetRegistry::parentGone, this);
    sheets_.erase(parent);
}

void SheetRegistry::parentGone(gpointer registry, GObject* parent)
{
    auto* self = static_cast<SheetRegistry*>(registry);
    auto found = self->sheets_.find(reinterpret_cast<GtkWindow*>(parent));
    if (found == self->sheets_.end()) return;
    // GObject has already dropped the parent's weak reference, so only the sheet's hooks remain to
    // be undone.
    g_signal_handler_disconnect(found->second.sheet, found->second.hideHandler);
    g_object_weak_unref(G_OBJECT(found->second.sheet), &SheetRegistry::sheetGone, self);
    self->sheets_.erase(found);
}

void SheetRegistry::sheetGone(gpointer registry, GObject* sheet)
{
    auto* self = static_cast<SheetRegistry*>(registry);
    for (auto it = self->sheets_.begin(); it != self->sheets_.end(); ++it) {
        if (G_OBJECT(it->second.sheet) != sheet) continue;
        // The parent is copied out before the erase invalidates the iterator; its weak reference
        // must go too, or parentGone would still be called for it later.
        GtkWindow* parent = const_cast<GtkWindow*>(it->first);
        self->sheets_.erase(it);
        g_object_weak_unref(G_OBJECT(parent), &SheetRegistry::parentGone, self);
        return;
    }
}

}  // namespace sorvane::settings::ui
