#pragma once

#include <gtkmm/window.h>

#include <map>
#include <string>

namespace sorvane::settings::ui {

/// The sheets open on each window: a sheet is a modal window transient for
/// its parent, and a parent has at most one. A sheet leaves the registry
/// when it hides or is destroyed; a parent that is destroyed takes its entry
/// with it. Main thread.
class SheetRegistry {
public:
    static SheetRegistry& shared();

    /// Records `sheet` (of kind `kind`, e.g. "customizeTheme") on `parent`,
    /// replacing nothing: false when `parent` already has a sheet.
    bool add(Gtk::Window& parent, Gtk::Window& sheet, std::string kind);
    /// The sheet on `parent`, or null.
    Gtk::Window* sheet(const Gtk::Window& parent) const;
    /// The kind of the sheet on `parent`, or empty.
    std::string kind(const Gtk::Window& parent) const;
    bool hasSheet(const Gtk::Window& parent) const { return sheet(parent) != nullptr; }
    void remove(Gtk::Window& sheet);

private:
    struct Entry {
        GtkWindow* sheet;
        std::string kind;
        gulong hideHandler;
    };
    static void parentGone(gpointer registry, GObject* parent);
    static void sheetGone(gpointer registry, GObject* sheet);
    void forget(GtkWindow* parent);

    std::map<const GtkWindow*, Entry> sheets_;
};

}  // namespace sorvane::settings::ui
