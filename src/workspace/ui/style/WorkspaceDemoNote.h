#pragma once

#include <gtkmm/label.h>

#include <string>

namespace sorvane::workspace::ui {

/// A small secondary note that wraps at its container's width.
class WorkspaceDemoNote : public Gtk::Label {
public:
    explicit WorkspaceDemoNote(const std::string& text);
};

}  // namespace sorvane::workspace::ui
