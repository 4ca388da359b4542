#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <functional>
#include <optional>
#include <string>

namespace sorvane::workspace::ui {

/// A flat button in the accent colour: an optional symbol, then the title,
/// 6 px apart. The whole button, gaps included, is the click target.
class WorkspaceLink : public Gtk::Button {
public:
    /// `symbol` is a symbol name of the workspace table (see WorkspaceSymbols).
    WorkspaceLink(const std::string& title, const std::optional<std::string>& symbol, std::function<void()> action);

    Gtk::Label& titleLabel() { return title_; }
    /// The symbol's image, absent without a symbol.
    Gtk::Image* symbolImage() { return hasSymbol_ ? &image_ : nullptr; }
    void setTitle(const std::string& title);

private:
    Gtk::Box box_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Image image_;
    Gtk::Label title_;
    bool hasSymbol_ = false;
    std::function<void()> action_;
};

}  // namespace sorvane::workspace::ui
