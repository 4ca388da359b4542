#pragma once

#include "document/opentargets/OpenTargetMenuView.h"
#include "document/opentargets/core/OpenTargetItemStates.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>

#include <functional>

namespace sorvane::document {

/// One open-target toolbar item: a button for the primary action linked to a
/// menu button whose menu is built only when it opens, by the builder of the
/// item's last refresh. Main thread.
class OpenTargetToolbarItem : public Gtk::Box {
public:
    explicit OpenTargetToolbarItem(OpenTargetItemKind kind);
    ~OpenTargetToolbarItem() override;

    OpenTargetItemKind kind() const { return kind_; }
    /// Shows `state`: tooltip, accessible label and a 20 px image.
    void showState(const OpenTargetItemState& state);
    const OpenTargetItemState& state() const { return state_; }
    /// Replaces the builder of the menu; the menu open now stays as it is.
    void setMenuBuilder(std::function<OpenTargetMenu()> builder) { builder_ = std::move(builder); }

    /// A click outside the menu indicator.
    std::function<void()> primaryAction;
    /// A pick from the menu.
    std::function<void(const OpenTargetMenuRow&)> picked;
    /// Runs when the item goes away.
    std::function<void()> destroyed;

    Gtk::Button& button() { return button_; }
    Gtk::MenuButton& menuButton() { return menuButton_; }
    /// The menu on show (the one built when the menu last opened), if any.
    OpenTargetMenuView* menuView() { return menuView_; }
    /// Takes the item out of its toolbar.
    void removeFromToolbar();
    /// What the primary button shows: its image, its label, or both (the
    /// image alone at first).
    void setShowsImage(bool shows);
    void setShowsLabel(bool shows);

private:
    void buildMenu();

    OpenTargetItemKind kind_;
    OpenTargetItemState state_;
    std::function<OpenTargetMenu()> builder_;
    Gtk::Button button_;
    Gtk::Box face_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Image image_;
    Gtk::Label label_;
    Gtk::MenuButton menuButton_;
    Gtk::Popover popover_;
    OpenTargetMenuView* menuView_ = nullptr;
};

}  // namespace sorvane::document
