/*
 * Joins a primary button and a menu button in one toolbar widget. Events leave through the public
 * callbacks: a click runs primaryAction, and a pick closes the popover before it runs picked. The
 * menu's rows are built anew at each opening from the stored builder, so a replaced builder takes
 * effect at the next opening.
 */
#include "document/opentargets/OpenTargetToolbarItem.h"

#include "document/opentargets/ApplicationIcon.h"

#include <gtk/gtk.h>

namespace sorvane::document {
namespace {

constexpr int kToolbarIconSize = 20;

}  // namespace

OpenTargetToolbarItem::OpenTargetToolbarItem(OpenTargetItemKind kind)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0), kind_(kind)
{
    add_css_class("linked");
    set_name(openTargetItemIdentifier(kind));
    image_.set_pixel_size(kToolbarIconSize);
    face_.set_halign(Gtk::Align::CENTER);
    face_.append(image_);
    // Hidden at first, but showState fills it on each call, so setShowsLabel can reveal it with
    // current text.
    label_.set_visible(false);
    face_.append(label_);
    button_.set_child(face_);
    // The callback is looked up at the click, so it may be set or replaced after construction.
    button_.signal_clicked().connect([this] {
        if (primaryAction) primaryAction();
    });
    append(button_);
    menuButton_.set_popover(popover_);
    // Set before every opening: the popover is ours, the rows are new.
    menuButton_.set_create_popup_func([this] { buildMenu(); });
    append(menuButton_);
}

OpenTargetToolbarItem::~OpenTargetToolbarItem()
{
    // The popover goes before the menu button that holds it.
    menuButton_.set_create_popup_func({});
    menuButton_.unset_popover();
    // Runs once the popover is detached, while the members, this callback among them, still exist.
    if (destroyed) destroyed();
}

void OpenTargetToolbarItem::showState(const OpenTargetItemState& state)
{
    state_ = state;
    button_.set_tooltip_text(state.tooltip);
    menuButton_.set_tooltip_text(state.tooltip);
    const std::string label = state.label;
    // The button may show only an image, so its accessible name is set explicitly; -1 ends the
    // property list.
    gtk_accessible_update_property(GTK_ACCESSIBLE(button_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
    label_.set_text(label);
    Glib::RefPtr<Gio::Icon> icon = state.application ? applicationIcon(*state.application) : Glib::RefPtr<Gio::Icon>();
    if (icon)
        image_.set(icon);
    else
        image_.set_from_icon_name(state.fallbackIconName);
}

void OpenTargetToolbarItem::buildMenu()
{
    // Without a builder the popover opens on a view with no rows.
    OpenTargetMenu menu = builder_ ? builder_() : OpenTargetMenu{};
    auto* view = Gtk::make_managed<OpenTargetMenuView>(menu, [this](const OpenTargetMenuRow& row) {
        popover_.popdown();
        if (picked) picked(row);
    });
    // Replacing the child lets go of the previous managed view, so menuView_ must move to the new
    // one right after.
    popover_.set_child(*view);
    menuView_ = view;
}

void OpenTargetToolbarItem::setShowsImage(bool shows) { image_.set_visible(shows); }

void OpenTargetToolbarItem::setShowsLabel(bool shows) { label_.set_visible(shows); }

void OpenTargetToolbarItem::removeFromToolbar()
{
    // A box has to remove its child itself; another kind of parent gets a plain unparent. Without
    // a parent there is nothing to do, so a repeated call is harmless.
    GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(gobj()));
    if (!parent) return;
    if (GTK_IS_BOX(parent))
        gtk_box_remove(GTK_BOX(parent), GTK_WIDGET(gobj()));
    else
        unparent();
}

}  // namespace sorvane::document
