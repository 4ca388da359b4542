#pragma once

#include "platform/concurrency/MainLoop.h"
#include "workspace/state/WorkspaceState.h"
#include "workspace/ui/window/WorkspaceSidebar.h"
#include "workspace/ui/window/core/WorkspaceSearchKeys.h"
#include "workspace/ui/window/core/WorkspaceToolbarLayout.h"
#include "workspace/ui/window/core/WorkspaceWindowSizing.h"

#include <gtkmm/applicationwindow.h>
#include <gtkmm/headerbar.h>
#include <gtkmm/label.h>
#include <gtkmm/paned.h>
#include <gtkmm/searchentry.h>

#include <functional>
#include <memory>
#include <vector>

namespace sorvane::workspace {

namespace ui {
class WorkspaceReadingNavigation;
}

/// The workspace window: the library sidebar beside the detail column, and
/// a header bar whose items follow the kind of route, with the search field
/// bound to the state's query. It follows `route`, `folderName` and `query`
/// (route and folder name on the next main-loop turn), grows a narrow window
/// for any route but the welcome, places the sidebar divider once, and lets
/// the arrow keys and Return move through and open search results. The
/// window is kept when closed. Main thread.
class WorkspaceWindowController {
public:
    WorkspaceWindowController(std::shared_ptr<WorkspaceState> state, concurrency::MainLoop& main,
                              Gtk::Application& application);
    ~WorkspaceWindowController();
    WorkspaceWindowController(const WorkspaceWindowController&) = delete;
    WorkspaceWindowController& operator=(const WorkspaceWindowController&) = delete;

    Gtk::ApplicationWindow& window() { return window_; }
    /// Runs after the user closed (hid) the window.
    std::function<void()> onClosed;
    /// Starts a search without text, then on the next turn focuses the field
    /// and selects its text.
    void focusSearch();
    /// The window's key handler; true when the key was used.
    bool handleSearchKey(guint keyval, Gdk::ModifierType modifiers);
    /// Applies `route` as the route subscription does.
    void routeDidChange(WorkspaceRoute route);
    /// Sizes the content to `wanted`, fitted to the monitor's work area.
    void fitContentSize(WorkspaceSize wanted);

    // ---- For tests ------------------------------------------------------------
    const std::vector<std::string>& toolbarIdentifiers() const { return toolbarIdentifiers_; }
    bool sidebarCollapsed() const { return !sidebar_->get_visible(); }
    int sidebarWidth() const { return paned_.get_position(); }
    Gtk::SearchEntry& searchEntry() { return search_; }
    WorkspaceSidebar& sidebar() { return *sidebar_; }
    Gtk::Label& titleLabel() { return title_; }
    /// The reading-history item of the toolbar shown now; none on the welcome route.
    ui::WorkspaceReadingNavigation* readingNavigation() { return navigation_; }

private:
    void rebuildToolbar();
    void updateTitle();
    Gtk::Widget* makeToolbarItem(const std::string& identifier);
    void openSettings(WorkspaceSettingsPane pane);
    bool searchFieldHasFocus() const;
    template <class F>
    void post(F function);

    std::shared_ptr<WorkspaceState> state_;
    concurrency::MainLoop& main_;
    std::shared_ptr<WorkspaceWindowController*> self_;
    std::vector<sigc::connection> connections_;
    WorkspaceWindowRouteMemory memory_;
    std::optional<WorkspaceRoute> lastRoute_;
    bool copyingQuery_ = false;
    std::vector<std::string> toolbarIdentifiers_;

    Gtk::ApplicationWindow window_;
    Gtk::HeaderBar header_;
    std::vector<Gtk::Widget*> headerItems_;
    Gtk::Paned paned_{Gtk::Orientation::HORIZONTAL};
    WorkspaceSidebar* sidebar_ = nullptr;
    Gtk::SearchEntry search_;
    Gtk::Label title_;
    ui::WorkspaceReadingNavigation* navigation_ = nullptr;
};

}  // namespace sorvane::workspace
