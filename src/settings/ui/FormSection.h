#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/scrolledwindow.h>

#include <string>

namespace sorvane::settings::ui {

/// One group of a settings form: an optional header above a boxed list of
/// rows and an optional dimmed footer below it.
class FormSection : public Gtk::Box {
public:
    explicit FormSection(const std::string& header = {}, const std::string& footer = {});

    /// Adds `row` as a row that cannot be selected or activated.
    void addRow(Gtk::Widget& row);
    void setFooter(const std::string& text);
    Gtk::ListBox& list() { return list_; }
    Gtk::Label& footer() { return footer_; }

private:
    Gtk::Label header_;
    Gtk::ListBox list_;
    Gtk::Label footer_;
};

/// A row with a title line, an optional dimmed description line and a
/// trailing control.
Gtk::Widget& makeLabelledRow(const std::string& title, const std::string& description, Gtk::Widget& trailing);

/// A scrolled, vertically stacked form of sections.
class Form : public Gtk::ScrolledWindow {
public:
    Form();
    FormSection& addSection(const std::string& header = {}, const std::string& footer = {});
    Gtk::Box& content() { return content_; }

private:
    Gtk::Box content_{Gtk::Orientation::VERTICAL, 18};
};

}  // namespace sorvane::settings::ui
