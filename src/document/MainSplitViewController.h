#pragma once

#include "document/LayeredContentViewController.h"
#include "document/SplitViewEditModePorts.h"
#include "document/core/EditModeSwitcher.h"
#include "document/core/FindRouter.h"
#include "document/core/SplitViewState.h"
#include "editor/EditorViewController.h"
#include "editor/core/EditSessionWindowPort.h"

#include <gtkmm/box.h>
#include <gtkmm/paned.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace sorvane::document {

/// The content of every document window: sidebar, layered content and
/// inspector side by side, in that order. The sidebar (230 to 400 wide)
/// and the inspector (270 to 500 wide, collapsed unless saved otherwise)
/// keep their widths and collapsed states across launches under
/// "MainSplitView"; the first window a user ever opens starts with the
/// sidebar collapsed, and a saved sidebar width out of range is repaired.
/// The sidebar and inspector panes are empty hosts for their panels. Main
/// thread.
class MainSplitViewController {
public:
    MainSplitViewController(ContentViewController::Dependencies preview,
                            std::shared_ptr<platform::UserDefaults> defaults);
    ~MainSplitViewController();
    MainSplitViewController(const MainSplitViewController&) = delete;
    MainSplitViewController& operator=(const MainSplitViewController&) = delete;

    Gtk::Widget& view() { return outer_; }

    // ---- Panes ----------------------------------------------------------

    Gtk::Box& sidebarPane() { return sidebar_; }
    LayeredContentViewController& layeredContentController() { return *content_; }
    Gtk::Box& inspectorPane() { return inspector_; }

    /// Set by the window: a file picked in the sidebar; the "file://" URL of
    /// a Markdown link followed in the preview (with its fragment, if any).
    std::function<void(const std::filesystem::path&)> onSelectFile;
    std::function<void(const std::string& fileURL)> onOpenMarkdownLink;

    // ---- Collapsing -------------------------------------------------------

    void collapseSidebar();
    void expandSidebar();
    /// Flips the sidebar and returns whether it was collapsed before, that
    /// is whether it shows now.
    bool toggleSidebarCollapsed();
    bool toggleInspectorCollapsed();
    const SplitViewState& state() const { return state_; }

    // ---- Zoom actions -------------------------------------------------------

    void zoomInDocument();
    void zoomOutDocument();
    void resetDocumentZoom();

    // ---- Navigation targets and headings ------------------------------------

    /// The preview's target for the document about to be shown (none clears
    /// it); applied once the new page has laid out.
    void setPendingNavigationTarget(std::optional<NavigationScrollTarget> target);
    /// Scrolls the preview to `anchor` in the document shown now, retrying
    /// until the page has it.
    void scrollPreviewToAnchor(const std::string& anchor);

    /// The shown file moved: the export source follows it.
    void updateDocumentURL(const std::filesystem::path& url);

    /// Stores the current layout under the autosave name.
    void saveState();

    // ---- The source editor ------------------------------------------------

    /// Shows the source editor in the preview's place (made on first use,
    /// installed once over the preview, kept from then on) with `markdown`:
    /// revealed only once its page is ready and at the preview's reading
    /// position. While it is preparing or shown, only loads the text; while
    /// it is leaving, changes nothing.
    editor::EditorViewController& enterEditMode(const std::string& markdown,
                                                const std::optional<std::filesystem::path>& folder, bool autofocus);
    /// Returns to the preview, which takes the editor's reading position
    /// when `renderWanted`: `render` runs before the preview is revealed,
    /// `chrome` and `final` after it; at once when no editor is shown, after
    /// the running exit when one runs.
    void exitEditMode(bool renderWanted, editor::EditorExitSteps steps);
    EditModeState editModeState() const { return switcher_->state(); }
    bool isEditorPreparing() const { return switcher_->isEditorPreparing(); }
    bool isEditorVisible() const { return switcher_->isEditorVisible(); }
    bool isEditorExiting() const { return switcher_->isEditorExiting(); }
    bool isEditing() const { return switcher_->isEditorActive(); }
    bool isEditorActive() const { return switcher_->isEditorActive(); }
    editor::EditorViewController* cachedEditorViewController() const { return editor_.get(); }
    /// Set by the window's edit session: the panels want a live refresh. Also
    /// called when the outline or the inspector comes into view.
    std::function<void()> onLiveMetadataNeedsRefresh;

    /// A heading picked in the outline (`index`, its place among the page's
    /// headings as the outline numbers them; its 1-based source line):
    /// scrolls the shown editor to the line, or pins the heading in the
    /// preview and puts it 12 points below the top; nothing while the two
    /// change places.
    void selectHeading(std::int64_t index, std::int64_t sourceLine);

    // ---- Find ---------------------------------------------------------------

    /// The find bar's request, sent to the side shown and kept as the
    /// window's active find, which every later switch runs again.
    void performFind(const std::string& query, bool backwards, preview::interaction::SearchMode mode,
                     FindRouter::Completion completion);
    void reapplyActiveFind();

private:
    void applyState();
    void viewDidAppear();
    void dividerMoved();
    void setUpEditMode();
    void scheduleLiveMetadataRefresh();

    std::shared_ptr<platform::UserDefaults> defaults_;
    concurrency::MainLoop& mainLoop_;
    concurrency::Clock& clock_;
    Gtk::Paned outer_{Gtk::Orientation::HORIZONTAL};
    Gtk::Paned inner_{Gtk::Orientation::HORIZONTAL};
    Gtk::Box sidebar_{Gtk::Orientation::VERTICAL};
    Gtk::Box inspector_{Gtk::Orientation::VERTICAL};
    std::unique_ptr<LayeredContentViewController> content_;
    SplitViewState state_;
    // Declared so that the router and the switcher go first, then the
    // ports, then the editor.
    std::unique_ptr<editor::EditorViewController> editor_;
    std::unique_ptr<EditorEditModePort> editorPort_;
    std::unique_ptr<PreviewPaneEditModePort> previewPort_;
    std::unique_ptr<EditModeSwitcher> switcher_;
    std::unique_ptr<FindRouter> findRouter_;
    bool didAppear_ = false;
    bool applying_ = false;
    std::shared_ptr<MainSplitViewController*> self_;
};

}  // namespace sorvane::document
