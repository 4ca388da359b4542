/*
 * Small helpers that set the text, line height, CSS classes and accessible name of GTK widgets.
 * makePlainLabel goes through setPlainText, so both give the same plain, leading-aligned text.
 */
#include "workspace/ui/style/WorkspaceText.h"

#include <pango/pango.h>

namespace sorvane::workspace::ui {

void setPlainText(Gtk::Label& label, const std::string& text)
{
    label.set_use_markup(false);
    label.set_use_underline(false);
    label.set_text(text);
    // xalign places the text inside the label's own width; halign places the label inside its
    // parent.
    label.set_xalign(0);
    label.set_halign(Gtk::Align::START);
}

void setLineSpacing(Gtk::Label& label, double points, double fontPixels)
{
    // A line normally takes about 1.2 times the font size; the spacing is
    // added to that as a relative line height.
    PangoAttrList* list = pango_attr_list_copy(gtk_label_get_attributes(label.gobj()));
    if (!list) list = pango_attr_list_new();
    // For 4 points on a 13 pixel font this is 1 + 4 / 15.6, about 1.26. The change replaces an
    // earlier line height instead of adding to it. fontPixels is a divisor and must not be zero.
    pango_attr_list_change(list, pango_attr_line_height_new(1.0 + points / (fontPixels * 1.2)));
    gtk_label_set_attributes(label.gobj(), list);
    pango_attr_list_unref(list);
}

Gtk::Label* makePlainLabel(const std::string& text, std::initializer_list<const char*> classes)
{
    auto* label = Gtk::make_managed<Gtk::Label>();
    setPlainText(*label, text);
    for (const char* name : classes) label->add_css_class(name);
    return label;
}

}  // namespace sorvane::workspace::ui

namespace sorvane::workspace::ui {

void setAccessibleLabel(Gtk::Widget& widget, const std::string& label)
{
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

}  // namespace sorvane::workspace::ui
