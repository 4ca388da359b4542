/*
 * Keeps a title bar in step with a ToolbarModel. entries_ mirrors the model's list index for
 * index, with a null widget where an item shows nothing, and the signal handlers depend on that
 * match. The sidebar tracking separator splits the entries between leading_ and trailing_; adding
 * or removing it lays out everything again, while other insertions and removals touch one widget.
 * A tick callback sizes the leading group after the sidebar, and configuration changes set
 * visibility, display mode and the context menu.
 */
#include "document/toolbar/MainToolbar.h"

#include "document/core/ToolbarItemIdentifiers.h"
#include "document/toolbar/ToolbarItemFace.h"
#include "platform/l10n/Localization.h"

#include <giomm/menu.h>
#include <giomm/menuitem.h>
#include <gtkmm/gestureclick.h>

namespace sorvane::document {

namespace {

// A fixed space as wide as the gap between two groups of this desktop's
// header bars.
constexpr int kSpaceWidth = 12;

}  // namespace

MainToolbar::MainToolbar(ToolbarModel& model, ItemFactory factory, std::function<int()> sidebarWidth)
    : model_(model), factory_(std::move(factory)), sidebarWidth_(std::move(sidebarWidth)) {
    handle_.add_css_class("titlebar");
    handle_.add_css_class("main-toolbar");
    handle_.set_child(row_);
    row_.add_css_class("toolbar");
    row_.set_margin_start(6);
    row_.set_margin_end(6);
    row_.set_margin_top(4);
    row_.set_margin_bottom(4);
    // The leading group keeps to the sidebar's width: its flexible space
    // must not pull the bar's spare room to the left.
    leading_.set_hexpand(false);
    trailing_.set_hexpand(true);
    titleSlot_.set_margin_start(6);
    titleSlot_.set_margin_end(6);
    row_.append(startControls_);
    row_.append(leading_);
    row_.append(titleSlot_);
    row_.append(trailing_);
    row_.append(endControls_);

    rebuildContextMenu();
    contextMenu_.set_has_arrow(false);
    // Parented by hand, so the destructor has to unparent it. Coordinates from the gesture on
    // handle_ then fit the popover without translation.
    contextMenu_.set_parent(handle_);
    auto click = Gtk::GestureClick::create();
    click->set_button(GDK_BUTTON_SECONDARY);
    click->signal_pressed().connect([this](int, double x, double y) { showContextMenu(x, y); });
    handle_.add_controller(click);

    for (std::size_t i = 0; i < model_.itemIdentifiers().size(); ++i) {
        const auto& identifier = model_.itemIdentifiers()[i];
        entries_.push_back({identifier, makeWidget(identifier)});
    }
    relayout();
    insertedConnection_ = model_.signalItemInserted().connect(
        [this](std::size_t index, const std::string& identifier) { inserted(index, identifier); });
    removedConnection_ =
        model_.signalItemRemoved().connect([this](std::size_t index, const std::string&) { removed(index); });
    configurationConnection_ = model_.signalConfigurationChanged().connect([this] { applyConfiguration(); });
    // relayout only places the widgets; this call gives them their display mode and hides both
    // groups if the toolbar starts hidden.
    applyConfiguration();

    // Split views tell no one when their divider moves; the bar checks the
    // sidebar's width once per frame, which costs one comparison.
    tick_ = handle_.add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
        followSidebarWidth();
        return true;
    });
}

// Signals and the tick stop first, since their handlers use this object. Item widgets are then
// taken out of the boxes, because a share held elsewhere may let them outlive the bar.
MainToolbar::~MainToolbar() {
    insertedConnection_.disconnect();
    removedConnection_.disconnect();
    configurationConnection_.disconnect();
    if (tick_) handle_.remove_tick_callback(tick_);
    contextMenu_.unparent();
    for (auto& entry : entries_) {
        if (entry.widget && entry.widget->get_parent()) entry.widget->unparent();
    }
}

void MainToolbar::setTitleWidget(Gtk::Widget& title) {
    while (auto* child = titleSlot_.get_first_child()) titleSlot_.remove(*child);
    if (title.get_parent()) title.unparent();
    titleSlot_.append(title);
}

std::vector<Gtk::Widget*> MainToolbar::itemWidgets() const {
    std::vector<Gtk::Widget*> widgets;
    for (const auto& entry : entries_) widgets.push_back(entry.widget.get());
    return widgets;
}

std::shared_ptr<Gtk::Widget> MainToolbar::makeWidget(const std::string& identifier) {
    // These three are made here and do not reach the factory. The separator is an empty box with
    // neither a set width nor expansion: its place in the order is what counts.
    if (identifier == toolbar_item::flexibleSpace || identifier == toolbar_item::space ||
        identifier == toolbar_item::sidebarTrackingSeparator) {
        auto spacer = std::make_shared<Gtk::Box>();
        spacer->add_css_class("toolbar-space");
        if (identifier == toolbar_item::flexibleSpace) spacer->set_hexpand(true);
        if (identifier == toolbar_item::space) spacer->set_size_request(kSpaceWidth, -1);
        return spacer;
    }
    return factory_ ? factory_(identifier) : nullptr;
}

// Looks for the separator in entries_, so callers must update that list first. With the separator
// at 3, indices 0 to 3 are leading, the separator included, and 4 onwards trailing; without one
// everything is trailing.
Gtk::Box& MainToolbar::containerFor(std::size_t index) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].identifier == toolbar_item::sidebarTrackingSeparator) return index <= i ? leading_ : trailing_;
    }
    return trailing_;
}

void MainToolbar::inserted(std::size_t index, const std::string& identifier) {
    index = std::min(index, entries_.size());
    entries_.insert(entries_.begin() + std::ptrdiff_t(index), Entry{identifier, makeWidget(identifier)});
    if (identifier == toolbar_item::sidebarTrackingSeparator) {
        relayout();
        return;
    }
    // Only the new widget moves in: the others keep their place, and the
    // search field its focus.
    auto& widget = entries_[index].widget;
    if (!widget) return;
    // The widget is new to the bar, and applyConfiguration covers only the entries present when it
    // ran.
    applyToolbarDisplayMode(*widget, model_.configuration().displayMode);
    Gtk::Box& container = containerFor(index);
    Gtk::Widget* previous = nullptr;
    // Finds the nearest earlier entry of the same group that has a widget. With the separator at
    // 1, a widgetless item at 2 and the new one at 3, the search skips 2, stops at 1 and leaves
    // previous null, which puts the widget first in its group.
    for (std::size_t i = index; i-- > 0;) {
        if (&containerFor(i) != &container) break;
        if (entries_[i].widget) {
            previous = entries_[i].widget.get();
            break;
        }
    }
    if (widget->get_parent()) widget->unparent();
    gtk_widget_insert_after(widget->gobj(), GTK_WIDGET(container.gobj()), previous ? previous->gobj() : nullptr);
}

void MainToolbar::removed(std::size_t index) {
    if (index >= entries_.size()) return;
    // Moved out so that the widget survives the erase and can still be unparented.
    auto widget = std::move(entries_[index].widget);
    const bool separator = entries_[index].identifier == toolbar_item::sidebarTrackingSeparator;
    entries_.erase(entries_.begin() + std::ptrdiff_t(index));
    if (widget && widget->get_parent()) widget->unparent();
    if (separator) relayout();
}

void MainToolbar::relayout() {
    for (auto& entry : entries_) {
        if (entry.widget && entry.widget->get_parent()) entry.widget->unparent();
    }
    // Asked of the model rather than of entries_, so the model must have changed its list before
    // it sends a signal.
    const bool tracks = model_.contains(toolbar_item::sidebarTrackingSeparator);
    bool inLeadingGroup = tracks;
    for (auto& entry : entries_) {
        if (entry.widget) (inLeadingGroup ? leading_ : trailing_).append(*entry.widget);
        // Switched after the append, which leaves the separator itself as the last leading item:
        // A, separator, B puts A and the separator in leading_ and B in trailing_.
        if (entry.identifier == toolbar_item::sidebarTrackingSeparator) inLeadingGroup = false;
    }
    leading_.set_visible(tracks && model_.configuration().isVisible);
    // -1 stands for no width applied yet, so the check that follows does not stop at an unchanged
    // sidebar.
    trackedWidth_ = -1;
    followSidebarWidth();
}

void MainToolbar::applyConfiguration() {
    const auto& configuration = model_.configuration();
    const bool visible = configuration.isVisible;
    // Hiding covers the two item groups; the title and the window's buttons stay.
    leading_.set_visible(visible && model_.contains(toolbar_item::sidebarTrackingSeparator));
    trailing_.set_visible(visible);
    for (auto& entry : entries_) {
        if (entry.widget) applyToolbarDisplayMode(*entry.widget, configuration.displayMode);
    }
    rebuildContextMenu();
}

void MainToolbar::rebuildContextMenu() {
    auto modes = Gio::Menu::create();
    struct Mode {
        ToolbarDisplayMode mode;
        std::string text;
    };
    const Mode kModes[] = {
        {ToolbarDisplayMode::iconAndLabel, SV_L10N("Icon and Text", "Toolbar context menu item")},
        {ToolbarDisplayMode::iconOnly, SV_L10N("Icon Only", "Toolbar context menu item")},
        {ToolbarDisplayMode::labelOnly, SV_L10N("Text Only", "Toolbar context menu item")},
    };
    for (const auto& entry : kModes) {
        auto item = Gio::MenuItem::create(entry.text, "");
        // One action serves all three entries and receives the mode's name as its target, so the
        // window's action has to take a string.
        item->set_action_and_target("win.toolbar-display-mode",
                                    Glib::Variant<Glib::ustring>::create(toolbarDisplayModeName(entry.mode)));
        modes->append_item(item);
    }
    auto shown = Gio::Menu::create();
    shown->append(model_.configuration().isVisible ? SV_L10N("Hide Toolbar", "Toolbar context menu item")
                                                   : SV_L10N("Show Toolbar", "Toolbar context menu item"),
                  "win.toggle-toolbar-shown");
    auto customize = Gio::Menu::create();
    customize->append(SV_L10N("Customize Toolbar…", "Toolbar context menu item"), "win.customize-toolbar");
    auto menu = Gio::Menu::create();
    menu->append_section(modes);
    menu->append_section(shown);
    menu->append_section(customize);
    contextMenu_.set_menu_model(menu);
}

void MainToolbar::followSidebarWidth() {
    const int sidebar = sidebarWidth_ ? sidebarWidth_() : 0;
    if (sidebar == trackedWidth_) return;
    trackedWidth_ = sidebar;
    if (sidebar <= 0) {
        leading_.set_size_request(-1, -1);
        return;
    }
    // The group ends where the sidebar does: the window's buttons and the
    // bar's margin stand before it.
    const int before = startControls_.get_width() + row_.get_margin_start() + row_.get_spacing();
    // With a sidebar of 260, buttons 40 wide, margin 6 and spacing 6, before is 52 and the request
    // 202: the group ends at 254 and what follows starts at 260. A sidebar too narrow for that
    // lead gives 0, as negative widths other than -1 are not valid.
    leading_.set_size_request(std::max(0, sidebar - before - row_.get_spacing()), -1);
}

void MainToolbar::showContextMenu(double x, double y) {
    Gdk::Rectangle at(int(x), int(y), 1, 1);
    contextMenu_.set_pointing_to(at);
    contextMenu_.popup();
}

}  // namespace sorvane::document
