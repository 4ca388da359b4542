#pragma once

#include <gtkmm/box.h>

#include <string>

namespace sorvane::workspace::ui {

/// A rounded surface with a hairline border holding rows that touch; 20 px
/// inside on the left and right, none above and below.
class WorkspaceGroup : public Gtk::Box {
public:
    WorkspaceGroup();
    /// Appends one row (the group does not own it beyond GTK's parenting).
    void add(Gtk::Widget& row) { append(row); }

    /// Appends a labelled row (see WorkspaceSettingRow) and returns the box
    /// its controls go in. A row that is not `last` gets a divider below it.
    Gtk::Box& addRow(const std::string& title, int labelWidth, bool last);
    /// The same with one control, managed by the row.
    void addRow(const std::string& title, Gtk::Widget& content, bool last, int labelWidth = 110)
    {
        addRow(title, labelWidth, last).append(content);
    }
};

}  // namespace sorvane::workspace::ui
