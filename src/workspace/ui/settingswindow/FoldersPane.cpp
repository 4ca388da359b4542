/*
 * Builds the folder pane: a group with the library's name and path, an explanation, and a note at
 * the bottom. One refresh closure fills the three changing labels, first during building and then
 * on each change of the folder name, path or library tree. The pane writes nothing itself; the
 * link asks the state to choose another folder.
 */
#include "workspace/ui/settingswindow/WorkspacePaneParts.h"
#include "workspace/ui/settingswindow/WorkspaceSettingsPanes.h"
#include "workspace/ui/settingswindow/core/SettingsPaneTexts.h"

#include <sigc++/adaptors/track_obj.h>
#include <gtkmm/label.h>

namespace sorvane::workspace::ui {

Gtk::Widget* makeFoldersPane(WorkspaceState& state)
{
    auto* pane = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    pane->set_vexpand(true);
    pane->append(*makePaneTitle("文件夹", "沿用已有的本地文件结构。"));

    auto* group = Gtk::make_managed<WorkspaceGroup>();
    auto* current = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    auto* name = Gtk::make_managed<Gtk::Label>(state.folderName.get());
    name->add_css_class("sv-body");
    name->set_xalign(0);
    name->set_hexpand(true);
    // Shortens a long name in the middle, so its beginning and end stay readable.
    name->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    current->append(*name);
    current->append(*makeWorkspaceLink("更换…", [&state] { state.chooseLibraryFolder(); }));
    group->addRow("当前文件夹", *current, false);

    auto* path = Gtk::make_managed<Gtk::Label>(state.folderPath.get());
    path->add_css_class("sv-body");
    path->set_xalign(0);
    path->set_selectable(true);
    path->set_wrap(true);
    // A path may have no spaces to break at, so breaking inside a word is allowed too.
    path->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    group->addRow("保存位置", *path, true);
    pane->append(*group);

    auto* explanation = Gtk::make_managed<Gtk::Label>();
    explanation->add_css_class("sv-body");
    explanation->add_css_class("sv-secondary");
    explanation->set_xalign(0);
    explanation->set_wrap(true);
    explanation->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    explanation->set_margin_top(22);
    pane->append(*explanation);

    // Copies the label pointers but holds the state by reference. The labels live inside the pane,
    // and the state must outlive it.
    const auto refresh = [name, path, explanation, &state] {
        name->set_text(state.folderName.get());
        path->set_text(state.folderPath.get());
        explanation->set_text(std::string(state.hasLibrarySnapshot() ? kFoldersLibraryExplanation
                                                                       : kFoldersSampleExplanation));
    };
    refresh();
    // Tracking the pane drops these connections when it is destroyed; otherwise a later change
    // would write to deleted labels. The tree is watched as well because the explanation depends
    // on whether a library snapshot exists.
    state.folderName.changed().connect(sigc::track_object(refresh, *pane));
    state.folderPath.changed().connect(sigc::track_object(refresh, *pane));
    state.libraryTree.changed().connect(sigc::track_object(refresh, *pane));

    auto* spacer = Gtk::make_managed<Gtk::Box>();
    // Keeps at least 28 px above the note and takes up spare height, which pushes the note to the
    // bottom.
    spacer->set_size_request(-1, 28);
    spacer->set_vexpand(true);
    pane->append(*spacer);
    pane->append(*makeDemoNote(kSettingsDemoNote));
    return pane;
}

}  // namespace sorvane::workspace::ui
