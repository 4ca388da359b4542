#pragma once

#include "preview/webview/MarkdownWebView.h"
#include "workspace/state/WorkspaceState.h"
#include "workspace/ui/content/SystemOpener.h"

#include <gtkmm/box.h>
#include <gtkmm/stack.h>
#include <gtkmm/window.h>

#include <functional>
#include <memory>
#include <string>

namespace sorvane::workspace::ui {

/// What the detail column takes from the window around it.
struct DetailColumnFactories {
    /// The welcome and guide screens, made afresh each time their route shows.
    std::function<Gtk::Widget*()> makeWelcome;
    std::function<Gtk::Widget*()> makeGuide;
    /// The window the column's sheets are transient for.
    std::function<Gtk::Window*()> sheetParent;
    /// Opens files and web addresses with the desktop's handlers; the
    /// standard opener when absent.
    std::shared_ptr<SystemOpener> opener;
    /// Dependencies of the reader's web views; without them the reader page
    /// shows no Markdown.
    std::function<preview::MarkdownWebView::Dependencies()> readerDependencies;
    /// The project-support prompt shown under the page while it is wanted;
    /// nothing is shown without it.
    std::function<Gtk::Widget*()> makeProjectSupport;
};

class WorkspaceReaderPage;
class WorkspaceSearchPage;
class WorkspaceCollectionsPage;
class WorkspaceSheetHost;

/// The detail pane of the workspace window: one page for the state's route
/// (welcome, guide, reader, search and stars sharing the search page,
/// collections) in a stack, the project-support prompt under it while that
/// is wanted, and the annotation-editor and notebook sheets for the window.
/// Switching the route replaces the page, so a page's own presentation
/// values start afresh when its route comes back. Main thread.
class WorkspaceDetailColumn : public Gtk::Box {
public:
    WorkspaceDetailColumn(std::shared_ptr<WorkspaceState> state, DetailColumnFactories factories);
    ~WorkspaceDetailColumn() override;

    /// The page shown now (a child of the stack).
    Gtk::Widget* currentPage() const;
    WorkspaceReaderPage* readerPage() const { return reader_; }
    WorkspaceSearchPage* searchPage() const { return search_; }
    WorkspaceCollectionsPage* collectionsPage() const { return collections_; }
    WorkspaceSheetHost& sheets() { return *sheets_; }

private:
    void showRoute();
    void updateSupportPrompt();

    std::shared_ptr<WorkspaceState> state_;
    DetailColumnFactories factories_;
    Gtk::Stack stack_;
    Gtk::Box support_{Gtk::Orientation::VERTICAL};
    std::optional<WorkspaceRoute> shownRoute_;
    Gtk::Widget* page_ = nullptr;
    WorkspaceReaderPage* reader_ = nullptr;
    WorkspaceSearchPage* search_ = nullptr;
    WorkspaceCollectionsPage* collections_ = nullptr;
    std::unique_ptr<WorkspaceSheetHost> sheets_;
    std::vector<sigc::connection> connections_;
};

}  // namespace sorvane::workspace::ui
