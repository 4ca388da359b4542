#pragma once

#include <gtkmm/button.h>
#include <gtkmm/window.h>

#include <functional>
#include <optional>
#include <string>

namespace sorvane::document::popups {

/// The What's New panel: a fixed-size window (460 pixels wide, at least 520
/// high) with the release's heading, its five highlights, a "Release Notes"
/// button (only with a release page to open) and "Continue", the default
/// button. Escape, Ctrl+period, Continue and the close button close it.
/// Main thread only.
class WhatsNewWindow final : public Gtk::Window {
public:
    /// `releaseNotes` is opened by the Release Notes button through
    /// `openURI`; the button is hidden without it.
    WhatsNewWindow(std::optional<std::string> releaseNotes, std::function<void(const std::string&)> openURI);

    Gtk::Button& releaseNotesButton() { return releaseNotesButton_; }
    Gtk::Button& continueButton() { return continueButton_; }

private:
    std::optional<std::string> releaseNotes_;
    std::function<void(const std::string&)> openURI_;
    Gtk::Button releaseNotesButton_;
    Gtk::Button continueButton_;
};

/// The icon that stands for a highlight's symbol name.
std::string whatsNewIconName(const std::string& symbol);

}  // namespace sorvane::document::popups
