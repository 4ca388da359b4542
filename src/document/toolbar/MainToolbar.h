#pragma once

#include "document/core/ToolbarModel.h"

#include <gtkmm/box.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/windowcontrols.h>
#include <gtkmm/windowhandle.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sorvane::document {

/// The window's title bar showing a ToolbarModel: the window's buttons at
/// both ends, and between them the items in the model's order. A flexible
/// space takes the room left over; the sidebar tracking separator ends a
/// leading group that is as wide as the shown sidebar, and the title follows
/// it. Items show their icons, their texts or both, as the model's display
/// mode asks. Right-clicking the bar offers the three display modes
/// (win.toolbar-display-mode), "Hide Toolbar" or "Show Toolbar"
/// (win.toggle-toolbar-shown) and "Customize Toolbar…"
/// (win.customize-toolbar); the window provides those actions. Main thread.
class MainToolbar {
public:
    /// Makes the widget of an item that goes into the bar; null means no
    /// widget (the item shows as nothing). The bar holds the widget while the
    /// item is in it; whoever wants it to outlive its removal keeps a share.
    using ItemFactory = std::function<std::shared_ptr<Gtk::Widget>(const std::string& identifier)>;

    /// `sidebarWidth`: the width the shown sidebar takes, 0 while it is hidden.
    MainToolbar(ToolbarModel& model, ItemFactory factory, std::function<int()> sidebarWidth);
    ~MainToolbar();
    MainToolbar(const MainToolbar&) = delete;
    MainToolbar& operator=(const MainToolbar&) = delete;

    Gtk::Widget& view() { return handle_; }
    /// Shown right after the leading group.
    void setTitleWidget(Gtk::Widget& title);

    /// The widgets in the bar now, in model order (null for items without one).
    std::vector<Gtk::Widget*> itemWidgets() const;
    /// The menu a right click on the bar opens.
    Gtk::PopoverMenu& contextMenu() { return contextMenu_; }
    /// The leading group, sized after the sidebar.
    const Gtk::Box& leadingGroup() const { return leading_; }

private:
    struct Entry {
        std::string identifier;
        std::shared_ptr<Gtk::Widget> widget;
    };

    std::shared_ptr<Gtk::Widget> makeWidget(const std::string& identifier);
    void inserted(std::size_t index, const std::string& identifier);
    void removed(std::size_t index);
    void relayout();
    /// The group the item at `index` of the bar belongs to.
    Gtk::Box& containerFor(std::size_t index);
    void applyConfiguration();
    void rebuildContextMenu();
    void followSidebarWidth();
    void showContextMenu(double x, double y);

    ToolbarModel& model_;
    ItemFactory factory_;
    std::function<int()> sidebarWidth_;
    std::vector<Entry> entries_;
    Gtk::WindowHandle handle_;
    Gtk::Box row_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::WindowControls startControls_{Gtk::PackType::START};
    Gtk::Box leading_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Box titleSlot_{Gtk::Orientation::HORIZONTAL, 0};
    Gtk::Box trailing_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::WindowControls endControls_{Gtk::PackType::END};
    Gtk::PopoverMenu contextMenu_;
    int trackedWidth_ = -1;
    guint tick_ = 0;
    sigc::connection insertedConnection_;
    sigc::connection removedConnection_;
    sigc::connection configurationConnection_;
};

}  // namespace sorvane::document
