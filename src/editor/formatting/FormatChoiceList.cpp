/*
 * Builds a column of flat buttons under a centred title. Each addRow() call lays out a check mark,
 * an optional icon, the title and an optional chevron, then appends the button, so rows appear in
 * the order of the calls. The Row is read once and not kept: its selection is fixed when the row
 * is made, and the class has no method to move it.
 */
#include "editor/formatting/FormatChoiceList.h"

#include "editor/formatting/FormattingBarViews.h"

#include <gtkmm/image.h>
#include <gtkmm/label.h>

namespace sorvane::editor::formatting {

FormatChoiceList::FormatChoiceList(const std::string& header) : Gtk::Box(Gtk::Orientation::VERTICAL, 2) {
    installFormattingStyle();
    add_css_class("format-choice-list");
    set_size_request(200, -1);
    auto* title = Gtk::make_managed<Gtk::Label>(header);
    title->add_css_class("format-choice-header");
    title->set_halign(Gtk::Align::CENTER);
    append(*title);
}

Gtk::Button& FormatChoiceList::addRow(const Row& row, std::function<void()> pressed) {
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* check = Gtk::make_managed<Gtk::Image>();
    check->set_from_icon_name("object-select-symbolic");
    check->set_pixel_size(12);
    check->set_size_request(14, -1);
    // Made transparent instead of hidden, since a hidden image would give up its width and shift
    // the title.
    check->set_opacity(row.selected ? 1.0 : 0.0);
    content->append(*check);
    if (row.icon) {
        auto* icon = Gtk::make_managed<Gtk::Image>();
        icon->set_from_icon_name(*row.icon);
        icon->set_size_request(16, -1);
        icon->add_css_class("format-choice-secondary");
        content->append(*icon);
    }
    auto* title = Gtk::make_managed<Gtk::Label>(row.title);
    title->set_xalign(0);
    title->set_hexpand(true);
    if (!row.titleStyle.empty()) title->add_css_class(row.titleStyle);
    content->append(*title);
    if (row.trailingChevron) {
        auto* chevron = Gtk::make_managed<Gtk::Image>();
        chevron->set_from_icon_name("pan-end-symbolic");
        chevron->set_pixel_size(9);
        chevron->add_css_class("format-choice-secondary");
        content->append(*chevron);
    }

    auto* button = Gtk::make_managed<Gtk::Button>();
    button->add_css_class("flat");
    button->add_css_class("format-choice-row");
    button->set_child(*content);
    // A minimum height; the row still grows when its content needs more.
    button->set_size_request(-1, row.height);
    button->set_focus_on_click(false);
    // The state is given as a value apart from the label, and the variadic list must end with -1.
    gtk_accessible_update_property(GTK_ACCESSIBLE(button->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, row.title.c_str(),
                                   GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT, row.selected ? "Selected" : "", -1);
    if (row.selected) button->add_css_class("selected-choice");
    // An empty function is not connected, because calling one would throw.
    if (pressed) button->signal_clicked().connect(std::move(pressed));
    append(*button);
    return *button;
}

}  // namespace sorvane::editor::formatting
