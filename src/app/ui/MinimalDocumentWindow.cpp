/*
 * Shows a document's text read-only under a selectable line with its location. The text is copied
 * into the view once, at construction, while title and location are worked out again when a
 * project folder is opened. Hiding the window starts the close notice, which reaches the owner
 * from an idle callback.
 */
#include "app/ui/MinimalDocumentWindow.h"

#include "platform/l10n/Localization.h"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>

namespace sorvane::app {

MinimalDocumentWindow::MinimalDocumentWindow(Gtk::Application& application, std::shared_ptr<MarkdownDocument> document,
                                             std::function<void(const DocumentWindow*)> closed)
    : document_(std::move(document)) {
    window_.set_default_size(800, 600);
    // Closing hides; the controller then lets go of this object.
    window_.set_hide_on_close(true);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    location_.set_xalign(0);
    location_.set_selectable(true);
    location_.set_margin(6);
    box->append(location_);
    text_.set_editable(false);
    text_.set_monospace(true);
    text_.get_buffer()->set_text(document_->markdown());
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_vexpand(true);
    scroller->set_child(text_);
    box->append(*scroller);
    window_.set_child(*box);
    showLocation();

    // The controller drops this object when told; the window's own signal
    // must have returned by then.
    window_.signal_hide().connect([this, alive = std::weak_ptr(alive_), closed = std::move(closed)] {
        // The check runs in the idle callback, not in the signal, because the object may be
        // destroyed between the two; alive_ then expires and the captured pointer is not used.
        Glib::signal_idle().connect_once([this, alive, closed] {
            if (alive.lock()) closed(this);
        });
    });
    application.add_window(window_);
}

MinimalDocumentWindow::~MinimalDocumentWindow() = default;

void MinimalDocumentWindow::showLocation() {
    std::string title = "Sorvane";
    std::string location;
    if (auto url = document_->fileURL()) {
        title = url->filename().string();
        location = url->string();
    } else {
        title = SV_L10N("Untitled", "Window title of a new document");
    }
    // The folder replaces only the location line. With /notes/a.md open and the folder /notes, the
    // title stays "a.md" and the line reads "/notes".
    if (projectFolder_) location = projectFolder_->string();
    window_.set_title(title);
    location_.set_text(location);
}

void MinimalDocumentWindow::openProjectFolder(const std::filesystem::path& folder) {
    projectFolder_ = folder;
    showLocation();
}

void MinimalDocumentWindow::present() { window_.present(); }

}  // namespace sorvane::app
