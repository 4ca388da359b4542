#pragma once

#include "document/core/ToolbarConfiguration.h"

#include <giomm/icon.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <string>

namespace sorvane::document {

/// What a toolbar button shows: its icon, its text, or both side by side,
/// as the bar's display mode asks. The button keeps the face as its child;
/// icon and text changes go through the face so that the mode holds.
/// Main thread.
class ToolbarItemFace : public Gtk::Box {
public:
    ToolbarItemFace(const std::string& iconName, const std::string& text);

    /// Puts a new face on `button` (replacing its child) and returns it.
    static ToolbarItemFace& install(Gtk::Button& button, const std::string& iconName, const std::string& text);
    /// The face `button` shows, if it has one.
    static ToolbarItemFace* of(Gtk::Button& button);

    void setIconName(const std::string& iconName);
    void setIcon(const Glib::RefPtr<Gio::Icon>& icon);
    void setText(const std::string& text);
    /// The icon name last set; empty for an icon given as such.
    const std::string& iconName() const { return iconName_; }
    std::string text() const { return label_.get_text(); }

    void setDisplayMode(ToolbarDisplayMode mode);
    ToolbarDisplayMode displayMode() const { return mode_; }
    Gtk::Image& image() { return image_; }
    Gtk::Label& label() { return label_; }

private:
    std::string iconName_;
    Gtk::Image image_;
    Gtk::Label label_;
    ToolbarDisplayMode mode_ = ToolbarDisplayMode::iconOnly;
};

/// Every face in `root` (and `root` itself) shows as `mode` asks, and so do
/// the open-target items in it.
void applyToolbarDisplayMode(Gtk::Widget& root, ToolbarDisplayMode mode);

}  // namespace sorvane::document
