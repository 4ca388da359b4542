#pragma once

#include "workspace/state/FolderPicker.h"

#include <gtkmm/filechoosernative.h>
#include <gtkmm/window.h>

namespace sorvane::workspace {

/// The folder chooser of a workspace window: a Gtk::FileChooserNative that
/// selects one folder, modeless, with the message as its title (GTK's
/// chooser has no message field). Main thread.
class GtkFolderPicker final : public FolderPicker {
public:
    /// `parent` may be null; it must outlive the picker.
    explicit GtkFolderPicker(Gtk::Window* parent = nullptr) : parent_(parent) {}

    /// The window later choosers are transient for: the workspace window,
    /// once it exists (the state is made before it). Null: none.
    void setParent(Gtk::Window* parent) { parent_ = parent; }

    void chooseFolder(std::string acceptLabel, std::string message, Completion done) override;

    /// The chooser being shown; none once it has answered.
    const Glib::RefPtr<Gtk::FileChooserNative>& chooser() const { return chooser_; }

private:
    Gtk::Window* parent_;
    Glib::RefPtr<Gtk::FileChooserNative> chooser_;
};

}  // namespace sorvane::workspace
