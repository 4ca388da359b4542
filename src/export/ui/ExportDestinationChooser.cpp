/*
 * Builds a function that shows the desktop's save chooser for one request. The call returns once
 * the chooser is on screen; the outcome reaches the callback later from the response signal, as a
 * local path or as none.
 */
#include "export/ui/ExportDestinationChooser.h"

#include "platform/l10n/Localization.h"

#include <giomm/file.h>
#include <glibmm/main.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/filefilter.h>
#include <gtkmm/window.h>

namespace sorvane::exporting {

ChooseExportDestination nativeExportDestinationChooser()
{
    return [](const ExportDestinationRequest& request, std::function<void(std::optional<std::filesystem::path>)> answer) {
        auto chooser = Gtk::FileChooserNative::create(SV_L10N("Export", "Export panel title"),
                                                      Gtk::FileChooser::Action::SAVE,
                                                      SV_L10N("Export", "Export panel confirmation button"),
                                                      SV_L10N("Cancel", "Export panel cancel button"));
        if (request.parent) chooser->set_transient_for(*request.parent);
        chooser->set_modal(true);
        chooser->set_create_folders(true);
        if (request.folder) chooser->set_current_folder(Gio::File::create_for_path(request.folder->string()));
        chooser->set_current_name(request.proposedName);
        auto filter = Gtk::FileFilter::create();
        filter->add_mime_type(request.mimeType);
        filter->set_name(request.typeName);
        chooser->add_filter(filter);
        chooser->set_filter(filter);
        // The chooser keeps itself alive until it answers.
        chooser->signal_response().connect([chooser, answer = std::move(answer)](int response) mutable {
            std::optional<std::filesystem::path> chosen;
            // Any response but accept leaves `chosen` empty, which the export dialog takes as a
            // cancel.
            if (response == GTK_RESPONSE_ACCEPT) {
                if (auto file = chooser->get_file()) {
                    // A file without a local path, such as one on a remote location, gives an
                    // empty string here and is answered as none.
                    std::string path = file->get_path();
                    if (!path.empty()) chosen = std::filesystem::path(path);
                }
            }
            // The chooser leaves the screen before the answer runs, so that whatever the answer
            // shows does not come up beneath it.
            chooser->hide();
            // Drop the chooser's hold on itself once its signal has returned.
            Glib::signal_idle().connect_once([keep = std::move(chooser)] {});
            answer(chosen);
        });
        chooser->show();
    };
}

}  // namespace sorvane::exporting
