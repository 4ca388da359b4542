/*
 * Builds the boxed groups of rows that the settings pages are made of. A Form stacks sections in a
 * scrolled box, and a section wraps each widget it is given in a list row. makeLabelledRow()
 * prepares the usual content of such a row, with the control at its end.
 */
#include "settings/ui/FormSection.h"

#include "settings/ui/SettingsStyle.h"

namespace sorvane::settings::ui {

FormSection::FormSection(const std::string& header, const std::string& footer)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0)
{
    installSettingsStyle();
    header_.set_text(header);
    header_.set_xalign(0);
    header_.add_css_class("settings-section-header");
    header_.set_visible(!header.empty());
    list_.add_css_class("boxed-list");
    list_.add_css_class("frame");
    list_.set_selection_mode(Gtk::SelectionMode::NONE);
    footer_.set_xalign(0);
    footer_.set_wrap(true);
    footer_.set_max_width_chars(40);
    footer_.add_css_class("dim-label");
    footer_.add_css_class("settings-section-footer");
    setFooter(footer);
    append(header_);
    append(list_);
    append(footer_);
}

// The widget's parent becomes the new list row, not the list. Callers that later remove a row have
// to pass that parent to list().remove().
void FormSection::addRow(Gtk::Widget& row)
{
    auto* listRow = Gtk::make_managed<Gtk::ListBoxRow>();
    listRow->set_child(row);
    listRow->set_activatable(false);
    listRow->set_selectable(false);
    list_.append(*listRow);
}

// An empty text hides the label, so a section without a footer leaves no blank line.
void FormSection::setFooter(const std::string& text)
{
    footer_.set_text(text);
    footer_.set_visible(!text.empty());
}

// The row is managed and belongs to the container it is added to. The labels expand, which pushes
// the control to the far end; its vertical alignment is overwritten here.
Gtk::Widget& makeLabelledRow(const std::string& title, const std::string& description, Gtk::Widget& trailing)
{
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    row->add_css_class("settings-row");
    auto* labels = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    labels->set_hexpand(true);
    labels->set_valign(Gtk::Align::CENTER);
    auto* titleLabel = Gtk::make_managed<Gtk::Label>(title);
    titleLabel->set_xalign(0);
    titleLabel->set_wrap(true);
    labels->append(*titleLabel);
    if (!description.empty()) {
        auto* descriptionLabel = Gtk::make_managed<Gtk::Label>(description);
        descriptionLabel->set_xalign(0);
        descriptionLabel->set_wrap(true);
        descriptionLabel->set_max_width_chars(40);
        descriptionLabel->add_css_class("dim-label");
        descriptionLabel->add_css_class("settings-row-description");
        labels->append(*descriptionLabel);
    }
    trailing.set_valign(Gtk::Align::CENTER);
    row->append(*labels);
    row->append(trailing);
    return *row;
}

Form::Form()
{
    set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    content_.set_margin(24);
    set_child(content_);
    set_hexpand(true);
    set_vexpand(true);
}

// The form's box owns the section, so the returned reference is valid while the section stays in
// it.
FormSection& Form::addSection(const std::string& header, const std::string& footer)
{
    auto* section = Gtk::make_managed<FormSection>(header, footer);
    content_.append(*section);
    return *section;
}

}  // namespace sorvane::settings::ui
