#pragma once

#include "workspace/state/WorkspaceState.h"
#include "workspace/ui/content/IdleRepaint.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/listitem.h>
#include <gtkmm/listview.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stringlist.h>
#include <gtkmm/window.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace sorvane::workspace::ui {

/// The sheet that edits one smart collection's conditions on its own copy,
/// showing the live match count at every change; "保存集合" hands the copy
/// to the state. `done` runs when the sheet closes either way.
class WorkspaceCollectionEditor {
public:
    WorkspaceCollectionEditor(std::shared_ptr<WorkspaceState> state, SmartCollection draft, Gtk::Window* parent,
                              std::function<void()> done);
    ~WorkspaceCollectionEditor();

    Gtk::Window& window() { return *window_; }
    const SmartCollection& draft() const { return draft_; }
    Gtk::Entry& nameEntry() { return name_; }
    Gtk::Entry& keywordEntry() { return keyword_; }
    Gtk::Label& countLabel() { return count_; }
    Gtk::Button& saveButton() { return save_; }
    void cancel();
    void save();

private:
    void refresh();

    std::shared_ptr<WorkspaceState> state_;
    SmartCollection draft_;
    std::function<void()> done_;
    std::unique_ptr<Gtk::Window> window_;
    Gtk::Entry name_, keyword_, folder_, tag_;
    Gtk::Label count_;
    Gtk::Button save_{"保存集合"};
    bool closed_ = false;
    // The count follows the library too: discovery, summaries, statuses.
    IdleRepaint follow_{[this] { refresh(); }};
};

/// The selected smart collection: its name and commands, the matching files
/// with their reading status, the loading line, the empty state and the
/// footer; the first-run state when there is no collection.
class WorkspaceCollectionsPage : public Gtk::Box {
public:
    WorkspaceCollectionsPage(std::shared_ptr<WorkspaceState> state, std::function<Gtk::Window*()> sheetParent);
    ~WorkspaceCollectionsPage() override;

    void flush() { repaint_.flush(); }
    /// Opens the editor on a new draft or on a copy of the selected collection.
    void newCollection();
    void editCollection();
    WorkspaceCollectionEditor* editor() const { return editor_.get(); }

private:
    void repaint();
    void openEditor(SmartCollection draft);
    void dropEditor();

    std::shared_ptr<WorkspaceState> state_;
    std::function<Gtk::Window*()> sheetParent_;
    // The matching files and the list that shows them; kept across repaints.
    std::vector<LibraryFile> shownFiles_;
    Glib::RefPtr<Gtk::StringList> fileIDs_;
    // The list's items that show a file now, filled again at each repaint.
    std::set<Gtk::ListItem*> boundItems_;
    Gtk::ListView filesList_;
    Gtk::ScrolledWindow filesScroll_;
    IdleRepaint repaint_{[this] { repaint(); }};
    std::unique_ptr<WorkspaceCollectionEditor> editor_;
};

}  // namespace sorvane::workspace::ui
