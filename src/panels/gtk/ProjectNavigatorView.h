#pragma once

#include "panels/navigator/NewestRequest.h"
#include "panels/navigator/ProjectTree.h"
#include "panels/navigator/ProjectWatchers.h"

#include <giomm/menu.h>
#include <glibmm/object.h>
#include <gtkmm/box.h>
#include <gtkmm/listview.h>
#include <gtkmm/noselection.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/treelistmodel.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace sorvane::panels {

/// The project folder as a live tree of folders and Markdown files. A click
/// on a file other than the current one reports it; a click on a folder opens
/// or closes it. Changes on disk reload the tree, keeping open folders and
/// the marked row. Never takes focus.
class ProjectNavigatorView : public Gtk::Box {
public:
    /// Reads a file's text away from the main thread and answers on it;
    /// nothing for a file that cannot be read as UTF-8 text.
    using FileReader = std::function<void(const std::filesystem::path&,
                                          std::function<void(std::optional<std::string>)>)>;

    explicit ProjectNavigatorView(concurrency::Clock& clock);
    ~ProjectNavigatorView() override;

    std::function<void(const std::filesystem::path&)> onSelectFile;
    /// A file's "Open in New Tab" and "Open in New Window".
    std::function<void(const std::filesystem::path&)> onOpenInNewTab;
    std::function<void(const std::filesystem::path&)> onOpenInNewWindow;
    /// Items a file's context menu appends after its own; none when empty or
    /// when it gives none.
    std::function<Glib::RefPtr<Gio::MenuModel>(const std::filesystem::path&)> fileMenuExtras;
    /// Replaces how Copy reads a file (tests).
    void setFileReader(FileReader reader) { readFile_ = std::move(reader); }

    void setRoot(const std::optional<std::filesystem::path>& folder);
    void setCurrentFile(const std::optional<std::filesystem::path>& file);
    /// Lists the tree again from disk (what a change on disk does).
    void reload();

    /// The list position of an entry's row, when shown.
    std::optional<unsigned> rowOf(const std::filesystem::path& path) const;
    /// Acts on the row at `position` as a click does.
    void activateRow(unsigned position);
    /// The context menu of the row at `position`, as shown on a right click.
    Glib::RefPtr<Gio::Menu> menuFor(unsigned position);
    /// The marked row's path: the current file, or a folder the user picked.
    const std::optional<std::filesystem::path>& markedPath() const { return marked_; }
    const std::optional<std::filesystem::path>& currentFile() const { return currentFile_; }
    const ProjectWatchers& watchers() const { return watchers_; }
    void copyContents(const std::filesystem::path& file);
    void copyPath(const std::filesystem::path& path);

private:
    class Row;
    void rebuild(const std::set<std::filesystem::path>& expanded);
    std::set<std::filesystem::path> expandedFolders() const;
    void scheduleWatcherSync();
    void refreshMarks();
    void scrollToCurrentFile();
    void showMenu(double x, double y);
    Glib::RefPtr<Row> rowAt(unsigned position) const;

    ProjectTree tree_;
    ProjectWatchers watchers_;
    NewestRequest copies_;
    FileReader readFile_;
    std::optional<std::filesystem::path> currentFile_;
    std::optional<std::filesystem::path> marked_;
    Gtk::ScrolledWindow scroller_;
    Gtk::ListView list_;
    Glib::RefPtr<Gtk::TreeListModel> model_;
    Glib::RefPtr<Gtk::NoSelection> selection_;
    Gtk::PopoverMenu menu_;
    std::optional<std::filesystem::path> menuPath_;
    std::map<Gtk::Widget*, Glib::RefPtr<Row>> bound_;
    sigc::connection syncIdle_;
    // The wait of a scroll to the current file's row, 0 when none, and the
    // frames it still lets the list lay out first.
    guint scrollTick_ = 0;
    int framesBeforeScroll_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace sorvane::panels
