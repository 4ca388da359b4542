#pragma once

#include "document/LayeredContentViewController.h"
#include "document/core/SplitViewState.h"
#include "editor/EditorViewController.h"
#include "editor/core/EditSessionWindowPort.h"
#include "platform/concurrency/Generation.h"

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
    /// A heading picked in the outline: the visible editor scrolls to its
    /// line; the preview pins it and scrolls to it; nothing while the editor
    /// is preparing or leaving.
    void selectHeading(std::int64_t headingID, std::int64_t sourceLine);

    /// The shown file moved: the export source follows it.
    void updateDocumentURL(const std::filesystem::path& url);

    /// Stores the current layout under the autosave name.
    void saveState();

    // ---- The source editor ------------------------------------------------

    /// Makes the editor on first use (installed once over the preview),
    /// loads `markdown` and marks it preparing; once its page is ready it is
    /// scrolled to the preview's scroll progress and then revealed, unless
    /// an exit or another entry came first.
    editor::EditorViewController& enterEditMode(const std::string& markdown,
                                                const std::optional<std::filesystem::path>& folder, bool autofocus);
    /// Hides the editor and runs the steps in order: render before the
    /// preview is revealed, chrome and final after it; at once when no
    /// editor is shown.
    void exitEditMode(bool renderWanted, editor::EditorExitSteps steps);
    bool isEditorPreparing() const { return isEditorPreparing_; }
    bool isEditorVisible() const { return isEditorVisible_; }
    bool isEditorExiting() const { return isEditorExiting_; }
    bool isEditing() const { return isEditorPreparing_ || isEditorVisible_ || isEditorExiting_; }
    editor::EditorViewController* cachedEditorViewController() const { return editor_.get(); }
    /// Set by the window's edit session: the panels want a live refresh.
    std::function<void()> onLiveMetadataNeedsRefresh;

private:
    void applyState();
    void viewDidAppear();
    void dividerMoved();
    void setEditorShown(bool shown);
    /// The editor, positioned, takes the preview's place.
    void revealEditor(bool autofocus);

    std::shared_ptr<platform::UserDefaults> defaults_;
    Gtk::Paned outer_{Gtk::Orientation::HORIZONTAL};
    Gtk::Paned inner_{Gtk::Orientation::HORIZONTAL};
    Gtk::Box sidebar_{Gtk::Orientation::VERTICAL};
    Gtk::Box inspector_{Gtk::Orientation::VERTICAL};
    std::unique_ptr<LayeredContentViewController> content_;
    SplitViewState state_;
    std::unique_ptr<editor::EditorViewController> editor_;
    concurrency::Generation editorTransitions_;
    bool isEditorPreparing_ = false;
    bool isEditorVisible_ = false;
    bool isEditorExiting_ = false;
    bool didAppear_ = false;
    bool applying_ = false;
    std::shared_ptr<MainSplitViewController*> self_;
};

}  // namespace sorvane::document
