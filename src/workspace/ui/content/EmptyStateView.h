#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <string>

namespace sorvane::workspace::ui {

/// The large symbol, title and secondary description shown where there is
/// no content. Plain text.
class EmptyStateView : public Gtk::Box {
public:
    EmptyStateView(const std::string& symbol, const std::string& title, const std::string& description);
    Gtk::Label& titleLabel() { return title_; }
    Gtk::Label& descriptionLabel() { return description_; }

private:
    Gtk::Label title_;
    Gtk::Label description_;
};

}  // namespace sorvane::workspace::ui
