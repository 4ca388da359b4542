/*
 * Turns a menu into a column of widgets, one per row. The view keeps its own copy of the menu, and
 * a row's index in that copy links a button to its data. A click and a direct call to activateRow
 * take the same path, which checks the row and then hands it to the callback. Separators, headers
 * and empty states get no button.
 */
#include "document/opentargets/OpenTargetMenuView.h"

#include "document/opentargets/ApplicationIcon.h"

#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>

namespace sorvane::document {
namespace {

constexpr int kMenuIconSize = 16;
using Kind = OpenTargetMenuRow::Kind;

Gtk::Widget* rowContent(const OpenTargetMenuRow& row)
{
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_pixel_size(kMenuIconSize);
    // A desktop file that yields no icon gets a generic one of the same pixel size, so its title
    // still lines up with the others.
    if (auto gicon = applicationIcon(row.application))
        icon->set(gicon);
    else
        icon->set_from_icon_name("application-x-executable-symbolic");
    box->append(*icon);
    auto* title = Gtk::make_managed<Gtk::Label>(row.title);
    title->set_xalign(0);
    // The title takes the spare width, which pushes the check mark to the far edge.
    title->set_hexpand(true);
    box->append(*title);
    auto* check = Gtk::make_managed<Gtk::Image>();
    check->set_from_icon_name("object-select-symbolic");
    check->set_pixel_size(kMenuIconSize);
    // Kept in the layout when hidden, so that titles line up.
    check->set_opacity(row.checked ? 1.0 : 0.0);
    box->append(*check);
    return box;
}

}  // namespace

OpenTargetMenuView::OpenTargetMenuView(const OpenTargetMenu& menu, std::function<void(const OpenTargetMenuRow&)> picked)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), menu_(menu), picked_(std::move(picked))
{
    add_css_class("open-target-menu");
    for (std::size_t index = 0; index < menu_.size(); ++index) {
        const auto& row = menu_[index];
        switch (row.kind) {
        case Kind::separator:
            append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));
            break;
        case Kind::header:
        case Kind::emptyState: {
            auto* label = Gtk::make_managed<Gtk::Label>(row.title);
            label->set_xalign(0);
            label->set_sensitive(false);
            label->set_margin(6);
            if (row.kind == Kind::header) label->add_css_class("heading");
            append(*label);
            break;
        }
        // Each remaining kind becomes a button; whether its row can be picked is decided at the
        // click, in activateRow.
        default: {
            auto* button = Gtk::make_managed<Gtk::Button>();
            button->set_has_frame(false);
            button->set_child(*rowContent(row));
            // Capturing the index is enough: menu_ is filled before this loop and no method
            // changes it, so the index stays valid as long as the view lives.
            button->signal_clicked().connect([this, index] { activateRow(index); });
            append(*button);
            break;
        }
        }
    }
}

void OpenTargetMenuView::activateRow(std::size_t index)
{
    if (index >= menu_.size() || !menu_[index].isEnabled() || !picked_) return;
    // The pick may refresh the item, which replaces this view: act on a copy.
    const auto row = menu_[index];
    // The callback is copied as well, since picked_ goes with the view and the call may still be
    // running then.
    auto picked = picked_;
    picked(row);
}

}  // namespace sorvane::document
