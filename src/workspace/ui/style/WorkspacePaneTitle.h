#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <string>

namespace sorvane::workspace::ui {

/// A settings page's heading: the title over a secondary subtitle, full
/// width, leading, 24 px above the first group. Plain text.
class WorkspacePaneTitle : public Gtk::Box {
public:
    WorkspacePaneTitle(const std::string& title, const std::string& subtitle);

    Gtk::Label& titleLabel() { return title_; }
    Gtk::Label& subtitleLabel() { return subtitle_; }

private:
    Gtk::Label title_;
    Gtk::Label subtitle_;
};

}  // namespace sorvane::workspace::ui
