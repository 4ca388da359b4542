#include "workspace/ui/adapters/GtkFolderPicker.h"

#include <glibmm/main.h>
#include <gtk/gtk.h>

namespace sorvane::workspace {

void GtkFolderPicker::chooseFolder(std::string acceptLabel, std::string message, Completion done)
{
    // A chooser already shown answers nothing: only one runs at a time.
    if (chooser_) chooser_->hide();
    auto chooser = Gtk::FileChooserNative::create(message, Gtk::FileChooser::Action::SELECT_FOLDER, acceptLabel, "取消");
    if (parent_) chooser->set_transient_for(*parent_);
    chooser->set_modal(false);
    chooser->set_select_multiple(false);
    chooser->signal_response().connect([this, raw = chooser.get(), done = std::move(done)](int response) {
        raw->hide();
        std::optional<std::filesystem::path> folder;
        if (response == GTK_RESPONSE_ACCEPT) {
            if (auto file = raw->get_file(); file && !file->get_path().empty()) folder = file->get_path();
        }
        // Keep the chooser alive until its own signal has returned.
        if (chooser_.get() == raw) {
            auto finished = std::move(chooser_);
            Glib::signal_idle().connect_once([finished] {});
        }
        done(std::move(folder));
    });
    chooser_ = chooser;
    chooser->show();
}

}  // namespace sorvane::workspace
