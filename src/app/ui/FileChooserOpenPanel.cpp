/*
 * Shows the native file chooser and turns its answer into a response and a list of local paths.
 * The caller configures the panel first, since begin reads the stored configuration when it builds
 * the dialog. The answer arrives later through the response signal; the chooser is held from begin
 * until then, and that is also what marks the panel as running.
 */
#include "app/ui/FileChooserOpenPanel.h"

#include "platform/l10n/Localization.h"

#include <giomm/file.h>
#include <glibmm/main.h>
#include <gtkmm/dialog.h>
#include <gtkmm/filefilter.h>

#include <cctype>

namespace sorvane::app {

namespace {

// A case-insensitive glob for one extension ("md" -> "*.[mM][dD]").
std::string caseInsensitivePattern(const std::string& extension) {
    std::string pattern = "*.";
    for (char c : extension) {
        // The cast matters: tolower and toupper are undefined for negative char values, which
        // bytes outside ASCII can be.
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Digits and other characters without case go in as they are, so "mp3" becomes
        // "*.[mM][pP]3".
        if (lower == upper) {
            pattern += c;
        } else {
            pattern += '[';
            pattern += lower;
            pattern += upper;
            pattern += ']';
        }
    }
    return pattern;
}

}  // namespace

void FileChooserOpenPanel::configure(const OpenPanelConfiguration& configuration) { configuration_ = configuration; }

void FileChooserOpenPanel::begin(
    std::function<void(OpenPanelResponse, std::vector<std::filesystem::path>)> completion) {
    const auto action = configuration_.canChooseFiles ? Gtk::FileChooser::Action::OPEN
                                                      : Gtk::FileChooser::Action::SELECT_FOLDER;
    chooser_ = Gtk::FileChooserNative::create(configuration_.message, action,
                                              SV_L10N("Open", "Open panel button"),
                                              SV_L10N("Cancel", "Open panel button"));
    if (parent_) chooser_->set_transient_for(*parent_);
    // Modal only with a parent, as there is otherwise no window to block.
    chooser_->set_modal(parent_ != nullptr);
    chooser_->set_select_multiple(configuration_.allowsMultipleSelection);
    // A filter on file names makes no sense when choosing folders, and an empty extension list
    // leaves the dialog unfiltered.
    if (configuration_.canChooseFiles && !configuration_.allowedExtensions.empty()) {
        auto filter = Gtk::FileFilter::create();
        filter->set_name(SV_L10N("Markdown", "Open panel file type"));
        for (const auto& extension : configuration_.allowedExtensions) {
            filter->add_pattern(caseInsensitivePattern(extension));
        }
        chooser_->add_filter(filter);
    }
    chooser_->signal_response().connect([this, completion = std::move(completion)](int response) {
        std::vector<std::filesystem::path> chosen;
        const bool accepted = response == static_cast<int>(Gtk::ResponseType::ACCEPT);
        if (accepted) {
            // Wrapped as files: the list's generic wrapper does not know
            // GIO's private file classes and gives nothing for them.
            auto files = chooser_->get_files();
            for (guint index = 0; index < files->get_n_items(); ++index) {
                // The call returns a reference owned here, so an item that is skipped must be
                // released by hand.
                auto* item = g_list_model_get_item(files->gobj(), index);
                if (!item) continue;
                if (!G_IS_FILE(item)) {
                    g_object_unref(item);
                    continue;
                }
                // The wrapper takes over the reference, so this path has no unref.
                auto file = Glib::wrap(G_FILE(item));
                // A file without a local path, such as some remote locations, is left out. If
                // nothing remains, an accepted dialog is answered as cancelled.
                if (!file->get_path().empty()) chosen.emplace_back(file->get_path());
            }
        }
        // Keep the chooser alive until its own signal has returned.
        auto finished = std::move(chooser_);
        Glib::signal_idle().connect_once([finished] {});
        // Decided before the files move into the call.
        const auto answer = accepted && !chosen.empty() ? OpenPanelResponse::ok : OpenPanelResponse::cancel;
        // The chooser has already been moved out, so isRunning() is false here and the completion
        // can call begin again.
        completion(answer, std::move(chosen));
    });
    chooser_->show();
}

}  // namespace sorvane::app
