#pragma once

#include <giomm/menu.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::app {

/// The menu section listing the document windows, for a window list: one
/// item per window, titled so that windows of the same file name differ,
/// activating "app.show-window" with the window's position. Main thread.
class WindowListMenu {
public:
    struct Entry {
        std::optional<std::filesystem::path> fileURL;
        /// The window's own title, kept when it shows no file.
        std::string title;
    };

    WindowListMenu();

    /// The section; it stays the same object across rebuilds.
    const Glib::RefPtr<Gio::Menu>& section() const { return section_; }
    /// Replaces the items with `entries`, in order.
    void rebuild(const std::vector<Entry>& entries);
    /// The labels shown now, in order.
    std::vector<std::string> labels() const;

private:
    Glib::RefPtr<Gio::Menu> section_;
};

}  // namespace sorvane::app
