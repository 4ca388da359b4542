#pragma once

#include "platform/concurrency/MainLoop.h"
#include "workspace/state/WorkspaceState.h"
#include "workspace/ui/window/core/WorkspaceSidebarTree.h"

#include <giomm/liststore.h>
#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/listitem.h>
#include <gtkmm/listview.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/singleselection.h>
#include <gtkmm/treelistmodel.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace sorvane::workspace {

/// The left column of the workspace window: a header with the folder
/// options menu, the outline of the library (or of the sample library) and
/// a footer with the library's status and the cloud-sync line. Everything it
/// shows is read from the state; every click becomes one call on the state,
/// and the highlighted row follows the state's document or collection.
/// Changes of one main-loop turn give one rebuild. Main thread.
class WorkspaceSidebar final : public Gtk::Box {
public:
    WorkspaceSidebar(std::shared_ptr<WorkspaceState> state, concurrency::MainLoop& main);
    ~WorkspaceSidebar() override;

    /// Rebuilds the rows from the state now.
    void reloadTree();
    /// Highlights the row that matches the state now.
    void syncSelection();
    /// A click on the visible row at `position`.
    void clickRow(std::size_t position);

    // ---- For tests ------------------------------------------------------------
    /// The visible rows, in order.
    std::vector<const SidebarNode*> visibleNodes() const;
    std::optional<std::size_t> selectedPosition() const;
    const std::set<std::string>& expandedIDs() const { return expandedIDs_; }
    int rebuildCount() const { return rebuildCount_; }
    Gtk::ListView& listView() { return list_; }
    Gtk::Label& statusLabel() { return statusText_; }
    Gtk::Label& countLabel() { return countText_; }
    Gtk::Label& headerTitle() { return headerTitle_; }
    const Glib::RefPtr<Gio::Menu>& headerMenu() const { return headerMenu_; }

private:
    class Item;

    void buildHeader();
    void buildFooter();
    void buildList();
    void scheduleReload();
    void scheduleSelectionSync();
    void updateFrame();
    void rebuildHeaderMenu();
    void expandRemembered(guint from);
    void setRowExpanded(guint position, bool expanded);
    void rowExpansionChanged(const Glib::RefPtr<Gtk::TreeListRow>& row);
    void openSettings(WorkspaceSettingsPane pane);
    Glib::RefPtr<Gio::ListStore<Item>> storeOf(const SidebarNodes& nodes);
    Glib::RefPtr<Gtk::TreeListRow> rowAt(guint position) const;
    template <class F>
    void post(F function);

    std::shared_ptr<WorkspaceState> state_;
    concurrency::MainLoop& main_;
    std::shared_ptr<WorkspaceSidebar*> self_;
    std::vector<sigc::connection> connections_;
    SidebarNodes roots_;
    std::set<std::string> expandedIDs_;
    std::vector<SmartCollection> lastCollections_;
    bool reloadPending_ = false;
    bool selectionSyncPending_ = false;
    bool framePending_ = false;
    bool applyingState_ = false;
    int rebuildCount_ = 0;
    // The row the highlight was last put on, by us or by a click.
    const SidebarNode* highlighted_ = nullptr;

    Gtk::Box header_{Gtk::Orientation::HORIZONTAL};
    Gtk::Label headerTitle_;
    Gtk::MenuButton menuButton_;
    Glib::RefPtr<Gio::Menu> headerMenu_;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    Glib::RefPtr<Gio::SimpleAction> summariesAction_;
    bool showsCollectionsItem_ = true;

    Gtk::ScrolledWindow scroller_;
    Gtk::ListView list_;
    Glib::RefPtr<Gtk::TreeListModel> tree_;
    Glib::RefPtr<Gtk::SingleSelection> selection_;
    std::map<Gtk::ListItem*, sigc::connection> rowConnections_;

    Gtk::Box footer_{Gtk::Orientation::VERTICAL};
    Gtk::Image statusSymbol_;
    Gtk::Label statusText_;
    Gtk::Label countText_;
    Gtk::Button syncButton_;
    Gtk::Label syncText_;
};

}  // namespace sorvane::workspace
