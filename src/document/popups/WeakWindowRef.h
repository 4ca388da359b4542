#pragma once

#include <gtkmm/window.h>

namespace sorvane::document::popups {

/// A window held without keeping it alive: get() gives it while it exists,
/// null once it has been destroyed. Main thread.
class WeakWindowRef {
public:
    explicit WeakWindowRef(Gtk::Window* window = nullptr) { g_weak_ref_init(&ref_, window ? window->gobj() : nullptr); }
    ~WeakWindowRef() { g_weak_ref_clear(&ref_); }
    WeakWindowRef(const WeakWindowRef&) = delete;
    WeakWindowRef& operator=(const WeakWindowRef&) = delete;

    void reset(Gtk::Window* window = nullptr) { g_weak_ref_set(&ref_, window ? window->gobj() : nullptr); }

    Gtk::Window* get() {
        GObject* object = static_cast<GObject*>(g_weak_ref_get(&ref_));
        if (!object) return nullptr;
        auto* window = Glib::wrap(GTK_WINDOW(object));
        g_object_unref(object);
        return window;
    }

private:
    GWeakRef ref_;
};

}  // namespace sorvane::document::popups
