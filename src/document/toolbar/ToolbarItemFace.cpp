/*
 * Draws a toolbar button's content as an icon and a label in one box, and switches between them by
 * visibility. Both parts keep their content while hidden, so a change of mode needs nothing set
 * again. applyToolbarDisplayMode() carries a mode through a whole widget tree.
 */
#include "document/toolbar/ToolbarItemFace.h"

#include "document/opentargets/OpenTargetToolbarItem.h"

namespace sorvane::document {

ToolbarItemFace::ToolbarItemFace(const std::string& iconName, const std::string& text)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 6), iconName_(iconName) {
    add_css_class("toolbar-item-face");
    set_halign(Gtk::Align::CENTER);
    image_.set_from_icon_name(iconName);
    label_.set_text(text);
    append(image_);
    append(label_);
    // Hides the label at once; the default value of mode_ alone would leave both parts visible.
    setDisplayMode(ToolbarDisplayMode::iconOnly);
}

ToolbarItemFace& ToolbarItemFace::install(Gtk::Button& button, const std::string& iconName, const std::string& text) {
    // Managed, so the button owns the face; the returned reference holds only while the button
    // keeps this child.
    auto* face = Gtk::make_managed<ToolbarItemFace>(iconName, text);
    button.set_child(*face);
    return *face;
}

ToolbarItemFace* ToolbarItemFace::of(Gtk::Button& button) {
    // Gives null both for a button without a child and for one whose child is another widget.
    return dynamic_cast<ToolbarItemFace*>(button.get_child());
}

void ToolbarItemFace::setIconName(const std::string& iconName) {
    iconName_ = iconName;
    image_.set_from_icon_name(iconName);
}

void ToolbarItemFace::setIcon(const Glib::RefPtr<Gio::Icon>& icon) {
    // Cleared so that iconName() does not report a name that is no longer shown.
    iconName_.clear();
    image_.set(icon);
}

void ToolbarItemFace::setText(const std::string& text) { label_.set_text(text); }

void ToolbarItemFace::setDisplayMode(ToolbarDisplayMode mode) {
    mode_ = mode;
    // Each part is hidden only by the other's exclusive mode, so a mode that is neither shows
    // both.
    image_.set_visible(mode != ToolbarDisplayMode::labelOnly);
    label_.set_visible(mode != ToolbarDisplayMode::iconOnly);
}

void applyToolbarDisplayMode(Gtk::Widget& root, ToolbarDisplayMode mode) {
    if (auto* face = dynamic_cast<ToolbarItemFace*>(&root)) {
        face->setDisplayMode(mode);
        return;
    }
    if (auto* item = dynamic_cast<OpenTargetToolbarItem*>(&root)) {
        item->setShowsImage(mode != ToolbarDisplayMode::labelOnly);
        item->setShowsLabel(mode != ToolbarDisplayMode::iconOnly);
        return;
    }
    // Only widgets that are neither a face nor an open-target item are searched, depth first.
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) {
        applyToolbarDisplayMode(*child, mode);
    }
}

}  // namespace sorvane::document
