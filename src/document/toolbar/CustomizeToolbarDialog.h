#pragma once

#include "document/core/ToolbarModel.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/listbox.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sorvane::document {

/// "Customize Toolbar": a modal window over the document window with the
/// bar's items on the left (remove, move up, move down) and the items that
/// may be added on the right, each shown as it looks in the bar with its
/// name; "Use Default Set" puts the default arrangement back. Every change
/// goes through the model as the user's own. Main thread.
class CustomizeToolbarDialog : public Gtk::Window {
public:
    struct Item {
        std::string identifier;
        std::string name;
        /// The picture of the item; may be null.
        std::shared_ptr<Gtk::Widget> preview;
    };
    /// `allowed`: what the user may add, in order; `describe` names and
    /// pictures any identifier.
    CustomizeToolbarDialog(Gtk::Window& parent, ToolbarModel& model, std::vector<Item> allowed,
                           std::function<Item(const std::string&)> describe);
    ~CustomizeToolbarDialog() override;

    /// Adds the allowed item at `allowedIndex` after the current row (at the
    /// end without one).
    void addItem(std::size_t allowedIndex);
    void removeItem(std::size_t index);
    void moveItem(std::size_t index, int by);
    void useDefaultSet();
    Gtk::ListBox& currentList() { return current_; }
    Gtk::ListBox& allowedList() { return allowed_; }

private:
    void rebuildCurrent();
    std::optional<std::size_t> selectedIndex() const;

    ToolbarModel& model_;
    std::vector<Item> allowedItems_;
    std::function<Item(const std::string&)> describe_;
    std::vector<Item> shownCurrent_;
    Gtk::Box content_{Gtk::Orientation::VERTICAL, 12};
    Gtk::Box columns_{Gtk::Orientation::HORIZONTAL, 12};
    Gtk::Box currentColumn_{Gtk::Orientation::VERTICAL, 6};
    Gtk::Box allowedColumn_{Gtk::Orientation::VERTICAL, 6};
    Gtk::ScrolledWindow currentScroll_;
    Gtk::ScrolledWindow allowedScroll_;
    Gtk::ListBox current_;
    Gtk::ListBox allowed_;
    Gtk::Box currentButtons_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Button remove_;
    Gtk::Button up_;
    Gtk::Button down_;
    Gtk::Button add_;
    Gtk::Box footer_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Button reset_;
    Gtk::Button done_;
    sigc::connection inserted_;
    sigc::connection removed_;
};

}  // namespace sorvane::document
