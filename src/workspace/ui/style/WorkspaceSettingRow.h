#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>

#include <string>

namespace sorvane::workspace::ui {

/// One labelled row of a group: the title in a column exactly `labelWidth`
/// wide (wrapping inside it), the content beside it, at least 56 px high,
/// and a hairline under it unless it is the group's last row.
class WorkspaceSettingRow : public Gtk::Box {
public:
    WorkspaceSettingRow(const std::string& title, int labelWidth, bool last);

    /// Appends a control to the content column (12 px apart).
    void add(Gtk::Widget& control) { content_.append(control); }
    Gtk::Label& label() { return label_; }
    Gtk::Box& content() { return content_; }
    /// The divider, absent on the last row.
    Gtk::Separator* divider() { return last_ ? nullptr : &divider_; }

private:
    bool last_;
    Gtk::Box row_{Gtk::Orientation::HORIZONTAL, 18};
    Gtk::Label label_;
    Gtk::Box content_{Gtk::Orientation::HORIZONTAL, 12};
    Gtk::Separator divider_{Gtk::Orientation::HORIZONTAL};
};

}  // namespace sorvane::workspace::ui
