#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>

#include <functional>
#include <string>

namespace sorvane::editor::formatting {

/// The link form, 320 wide: display text (at first the selected text,
/// focused when shown) and address, with Cancel (also Escape) and Save
/// (also Return). Save is possible only for an address that, trimmed, is
/// not empty and has no line break; it hands back the text as typed and the
/// trimmed address. Main thread.
class LinkFormatPopover : public Gtk::Box {
public:
    LinkFormatPopover(const std::string& text, std::function<void()> cancel,
                      std::function<void(const std::string& text, const std::string& url)> save);

    Gtk::Entry& textField() { return text_; }
    Gtk::Entry& urlField() { return url_; }
    Gtk::Button& cancelButton() { return cancelButton_; }
    Gtk::Button& saveButton() { return saveButton_; }

private:
    void trySave();

    std::function<void()> cancel_;
    std::function<void(const std::string&, const std::string&)> save_;
    Gtk::Entry text_;
    Gtk::Entry url_;
    Gtk::Button cancelButton_;
    Gtk::Button saveButton_;
};

}  // namespace sorvane::editor::formatting
