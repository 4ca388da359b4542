/*
 * Builds the privacy pane from a fixed table of notes, one group row for each, with a closing note
 * held at the bottom by an expanding spacer. It takes no state and connects no signals.
 */
#include "workspace/ui/settingswindow/WorkspacePaneParts.h"
#include "workspace/ui/settingswindow/WorkspaceSettingsPanes.h"
#include "workspace/ui/settingswindow/core/SettingsPaneTexts.h"

namespace sorvane::workspace::ui {

Gtk::Widget* makePrivacyPane()
{
    auto* pane = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    pane->set_vexpand(true);
    pane->append(*makePaneTitle("隐私", kPrivacySubtitle));
    auto* group = Gtk::make_managed<WorkspaceGroup>();
    for (std::size_t i = 0; i < kPrivacyNotes.size(); ++i) {
        auto* note = makeStyledLabel(kPrivacyNotes[i].note, {"sv-body"});
        note->set_hexpand(true);
        // The flag marks the last row: with three notes it is false for i = 0 and 1 and true for i
        // = 2.
        group->addRow(std::string(kPrivacyNotes[i].title), *note, i + 1 == kPrivacyNotes.size());
    }
    pane->append(*group);
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_size_request(-1, 25);
    spacer->set_vexpand(true);
    pane->append(*spacer);
    pane->append(*makeDemoNote(kPrivacyBrowserNote));
    return pane;
}

}  // namespace sorvane::workspace::ui
