#pragma once

#include <gtkmm/box.h>

namespace sorvane::workspace::ui {

/// A rounded surface with a hairline border holding rows that touch; 20 px
/// inside on the left and right, none above and below.
class WorkspaceGroup : public Gtk::Box {
public:
    WorkspaceGroup();
    /// Appends one row (the group does not own it beyond GTK's parenting).
    void add(Gtk::Widget& row) { append(row); }
};

}  // namespace sorvane::workspace::ui
