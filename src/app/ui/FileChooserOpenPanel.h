#pragma once

#include "app/launch/OpenPanel.h"

#include <gtkmm/filechoosernative.h>
#include <gtkmm/window.h>

#include <memory>

namespace sorvane::app {

/// The Open dialog as a Gtk::FileChooserNative. GTK 4.8's chooser picks
/// either files or folders, not both: with files allowed it opens files, and
/// a folder the chooser hands back (portal choosers may) opens as a folder.
class FileChooserOpenPanel final : public OpenPanel {
public:
    /// `parent` may be null (no window yet).
    explicit FileChooserOpenPanel(Gtk::Window* parent = nullptr) : parent_(parent) {}

    void configure(const OpenPanelConfiguration& configuration) override;
    void begin(std::function<void(OpenPanelResponse, std::vector<std::filesystem::path>)> completion) override;

    /// True from begin until the dialog has answered.
    bool isRunning() const { return chooser_ != nullptr; }

private:
    Gtk::Window* parent_;
    OpenPanelConfiguration configuration_;
    Glib::RefPtr<Gtk::FileChooserNative> chooser_;
};

}  // namespace sorvane::app
