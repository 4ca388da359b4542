#pragma once

#include "panels/gtk/DocumentSidebar.h"
#include "panels/gtk/InspectorView.h"
#include "app/core/DocumentReader.h"
#include "app/core/FileWatcher.h"
#include "app/core/MarkdownDocument.h"
#include "app/launch/DocumentWindow.h"
#include "app/launch/OpenPanel.h"
#include "document/EscapeKeyMonitor.h"
#include "document/FullscreenToolbarTheme.h"
#include "document/MainSplitViewController.h"
#include "document/core/DefaultMarkdownApplication.h"
#include "document/core/FileURLFragment.h"
#include "document/core/FirstPaintWait.h"
#include "document/core/NavigationHistory.h"
#include "document/core/TabJoinPolicy.h"
#include "platform/concurrency/TaskHandle.h"

#include <gtkmm/application.h>
#include <gtkmm/applicationwindow.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stack.h>
#include <gtkmm/messagedialog.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace sorvane::app {
class MarkdownDocumentController;
}
namespace sorvane::settings {
class DesktopOpenTargetCatalog;
}

namespace sorvane::document {

class DocumentWindowEditing;
class DocumentWindowToolbar;
class DocumentWindowFind;
class DocumentWindowQuickOpen;
class DocumentWindowOpenTargets;
class DocumentTabGroup;
class HandoffSystem;

/// One document window: a Gtk::ApplicationWindow of the default size (or
/// the size last saved under "MainWindow") whose content is the
/// MainSplitViewController. Its first presentation renders a small document
/// before the window shows, lays a cached page picture over the preview until
/// the page paints, and, during launch only, waits up to 0.45 s for that
/// paint; each step is a launch signpost interval. While a file is shown it
/// is watched, and a change on disk reloads the preview quietly. It shows
/// other files on request (the sidebar's files, followed links, back and
/// forward), follows the shown file when it is renamed, and opens linked
/// documents and the Open dialog's choices through the document controller.
/// On its first show it may join another document window as a tab
/// (DocumentTabGroup), keeping its own document, history and edit state.
/// Main thread.
class DocumentWindowController final : public app::DocumentWindow {
public:
    struct Dependencies {
        /// Required; must outlive the window.
        Gtk::Application* application = nullptr;
        concurrency::GLibMainLoop* mainLoop = nullptr;
        /// The application's own defaults; required.
        std::shared_ptr<platform::UserDefaults> defaults;
        /// Whether the application has finished launching.
        std::function<bool()> hasFinishedLaunching;
        /// Runs on a later main-loop turn once the user closed the window.
        std::function<void(const app::DocumentWindow*)> closed;
        /// Runs once the window shows the new text of its file, read again
        /// after a change on disk.
        std::function<void(const std::filesystem::path&)> reloadedFromDisk;
        /// Where page pictures are kept; the shared cache when null.
        preview::DocumentSnapshotCache* snapshotCache = nullptr;
        /// Records the one launch wait; the process's gate when null.
        FirstPaintWaitGate* firstPaintGate = nullptr;
        /// Adds a file to the recent documents; nothing when empty.
        std::function<void(const std::filesystem::path&)> noteRecentDocument;
        /// The time of the file watcher's delays and of the launch wait, whose
        /// timers must fire on the main thread; the main loop's when null.
        concurrency::Clock* clock = nullptr;
        /// Reads the file again after a change on disk; must outlive the
        /// window. A reader on worker threads when null.
        app::DocumentReader* documentReader = nullptr;
        /// The application's document controller, through which linked
        /// documents and the Open dialog's choices open (and, without
        /// noteRecentDocument, recent documents are noted); nothing opens
        /// when it gives none.
        std::function<app::MarkdownDocumentController*()> documentController;
        /// Makes the Open dialog of a window; no Open dialog when empty.
        std::function<std::unique_ptr<app::OpenPanel>(Gtk::Window& parent)> makeOpenPanel;
        /// Who opens Markdown documents on this system; GIO's when null.
        MarkdownHandlerRegistry* markdownHandlers = nullptr;
        /// Stores the always-on-top setting and applies it to every document
        /// window; the toolbar's toggle does nothing when empty.
        std::function<void(bool onTop)> applyAlwaysOnTop;
        /// Whether an AI application is installed; asks the desktop's
        /// applications when empty.
        std::function<bool()> hasInstalledLLMApps;
        /// Runs after the sidebar was shown, hidden or switched, however
        /// that happened; nothing when empty.
        std::function<void()> sidebarDidChange;
        /// The applications a document can be handed to; one over GIO and
        /// `defaults` when null.
        std::shared_ptr<settings::DesktopOpenTargetCatalog> openTargetCatalog;
        /// How a hand-off reaches other applications; GIO's when null.
        std::shared_ptr<HandoffSystem> handoffSystem;
    };

    DocumentWindowController(Dependencies dependencies, std::shared_ptr<app::MarkdownDocument> document);
    ~DocumentWindowController() override;
    DocumentWindowController(const DocumentWindowController&) = delete;
    DocumentWindowController& operator=(const DocumentWindowController&) = delete;

    // ---- The application's view of the window ----------------------------

    bool hasUnsavedEditorChanges() const override;
    bool isEditorCommitInFlight() const override;
    /// Asks about unsaved editor text (saving or discarding it) and leaves
    /// the editor; proceeds at once when nothing is unsaved.
    void confirmUnsavedChanges(std::function<void(bool proceed)> completion) override;
    void openProjectFolder(const std::filesystem::path& folder) override;
    std::optional<std::filesystem::path> projectFolder() const override { return projectFolder_; }
    /// Shows the source editor (beeps when there is nothing to edit).
    void enterEditMode(bool autofocus) override;
    /// The first call presents the window with its document; later calls
    /// bring it to the front.
    void present() override;
    bool isKeyWindow() const override;

    // ---- The window ---------------------------------------------------------

    Gtk::ApplicationWindow& window() { return window_; }
    MainSplitViewController& splitViewController() { return *split_; }
    panels::DocumentSidebar& sidebar() { return *sidebar_; }
    ContentViewController& previewViewController() {
        return split_->layeredContentController().previewViewController();
    }
    const std::optional<std::filesystem::path>& currentFileURL() const { return currentFileURL_; }
    const std::optional<std::string>& currentMarkdown() const { return currentMarkdown_; }
    /// Hands `reply` the document's text as the user has it: while editing,
    /// the editor's current text once its page answered (the shown text when
    /// the page gave none); otherwise the shown text, at once. Nothing when
    /// the window went first.
    void fetchCurrentMarkdown(std::function<void(std::optional<std::string>)> reply);
    const WindowTabbingSetup& tabbingSetup() const { return tabbingSetup_; }

    /// A cached page picture to show at the first presentation.
    std::shared_ptr<preview::DocumentSnapshotCache::Prefetch> pendingSnapshot;

    // ---- Steps of the presentation, also used by later window features ----

    /// First show: the text and file are shown, rendered before the window
    /// appears when small enough, the file watched, and during launch the
    /// first paint awaited.
    void presentDocumentWindow(const std::string& markdown, const std::optional<std::filesystem::path>& fileURL);
    /// Pushes the text into the preview; `renderSynchronously` only from the
    /// first presentation.
    void renderDocument(const std::string& markdown, const std::optional<std::filesystem::path>& fileURL,
                        bool renderSynchronously);
    /// Gives the outline and the inspector the newest text renderDocument
    /// held back for them, if any.
    void runPendingPanelsUpdate();
    /// Watches `url` instead of any file watched before.
    void startFileWatcher(const std::filesystem::path& url);
    /// Adopts text read from `url` when the window still shows that file.
    void applyLoadedMarkdown(const std::string& markdown, const std::filesystem::path& url);
    /// A task box clicked in the preview: outside edit mode the box on that
    /// line of the shown text is set and the file written, when the file
    /// still holds the text shown. Otherwise (no box on that line, nothing
    /// changes, the file changed or the write failed) nothing is written and
    /// the preview shows the stored state again.
    void toggleTaskCheckbox(std::int64_t line, bool checked);
    /// Renders the shown text of the shown file again; nothing without either.
    void rerenderCurrentMarkdown();
    /// The shown file was moved or renamed: the window takes the new path
    /// (title, watcher, recent documents) and keeps its text.
    void followRenamedFile(const std::filesystem::path& url);
    // ---- Showing another document in this window ----------------------------

    /// The user asks for `target` in this window: after the unsaved editor
    /// changes were answered (when there are any), the file is read and then
    /// shown; its fragment is scrolled to. A back or forward step restores
    /// the position the document had when it was left.
    void navigate(const FileURLTarget& target, NavigationIntent intent);
    /// The switch itself, without asking. A folder goes to the project
    /// navigator; the file shown already only scrolls to `fragment`.
    /// Otherwise the window keeps showing its document until the new text
    /// was read (or `preloadedText` is given), and then takes the file: title,
    /// history, recent documents, watcher and text; when `resumeEditing` it
    /// enters edit mode. A read that fails shows its error and changes
    /// nothing; a read overtaken by a later switch is dropped.
    void displayDocument(const std::filesystem::path& url, bool resumeEditing, NavigationIntent intent,
                         std::optional<std::string> fragment, std::optional<std::string> preloadedText);
    const NavigationHistory& history() const { return history_; }
    /// Reads the shown file `url` on the reader's workers and shows its text
    /// when the window still shows that file; a failure is shown unless
    /// `quietly`.
    void loadDocumentText(const std::filesystem::path& url, bool quietly);
    /// A read of `url` failed: a pending edit-mode request for it ends and,
    /// unless `quietly`, the error is shown in a modal alert on the window.
    void reportLoadFailure(const app::MarkdownDocumentError& error, const std::filesystem::path& url, bool quietly);
    /// Opens the file of a "file://" URL through the document controller (a
    /// window of its own, or the window that shows it already) and scrolls
    /// that window to the URL's fragment; an error is shown on this window.
    /// `completion` runs first when the open ended, whatever its outcome.
    void openLinkedMarkdownDocument(const std::string& fileURL, std::function<void()> completion);
    /// The window's Open dialog: a folder goes to this window's project
    /// navigator, a file opens as a document (as a tab when `asTab`).
    void presentOpenPanel(bool asTab);
    /// The Open command of this window.
    void openDocument() { presentOpenPanel(false); }
    /// The new-tab command: the document controller's Open dialog, whose
    /// choice opens as a tab.
    void newDocumentTab();
    /// Once per user, the first shown file makes the application the system's
    /// default Markdown application.
    void offerAsDefaultMarkdownApplicationIfNeeded();
    /// The alerts this window shows now, oldest first.
    const std::list<std::unique_ptr<Gtk::MessageDialog>>& alerts() const { return alerts_; }

    // ---- Refreshes of toolbar items that come with the toolbar -------------

    void updateOpenWithItem();
    void updateOpenInLLMItem();
    void updateOpenActionsItem();
    /// All three, over one reading of the installed applications.
    void updateOpenTargetItems();
    /// The tabs this window is one of; null while it is a window of its own.
    DocumentTabGroup* tabGroup() const { return tabGroup_.get(); }
    /// The window this document's dialogs belong to: its own, or while it is
    /// a tab, the tabs' window.
    Gtk::Window& presentingWindow();
    /// Closes this window, or its tab when it is one of several: after the
    /// unsaved editor changes were answered (when there are any).
    void requestClose();
    /// The Open, Open With and Open in LLM items and the hand-off.
    DocumentWindowOpenTargets& openTargets() { return *openTargets_; }
    void updateEditButton() {}
    /// Back and forward in the toolbar follow the history.
    void updateNavigationItem();

    /// The inspector names the shown file's new place: the facts computed
    /// last while editing, otherwise facts computed afresh.
    void updateInspectorForMovedFile(const std::filesystem::path& url);
    /// Whether the source editor is preparing, shown or leaving.
    bool isEditing() const;
    /// The edit session with the window's Edit button, subtitle and Save.
    DocumentWindowEditing& editing() { return *editing_; }
    /// The search field, the Find commands and the find bar.
    DocumentWindowFind& find() { return *find_; }
    /// The inspector in the split view's inspector pane.
    panels::InspectorViewController& inspector() { return *inspector_; }

    // ---- Sidebar and commands from the application -------------------------

    /// Whether the sidebar shows, and its mode.
    struct SidebarState {
        bool visible = false;
        panels::SidebarMode mode = panels::SidebarMode::outline;
        bool operator==(const SidebarState&) const = default;
    };
    SidebarState sidebarState() const;
    /// Switches the sidebar to `mode` and expands it.
    void showSidebar(panels::SidebarMode mode);
    /// Collapses the sidebar when it shows.
    void hideSidebar();
    /// Flips the sidebar.
    void toggleSidebarFromMenu();
    /// Brings the toolbar's sidebar items in step with the sidebar; nothing
    /// while the window has no such items.
    void syncSidebarToolbarItems();
    /// The main toolbar; null before the first show.
    DocumentWindowToolbar* toolbar() { return toolbar_.get(); }
    /// Floating while "Sorvane.alwaysOnTop" is on and the window is not
    /// (entering) full screen, else normal.
    void applyAlwaysOnTopLevel(bool enteringFullScreen);
    /// Asks the application to flip the always-on-top setting.
    void toggleAlwaysOnTop();
    /// The find commands: 2 the next match, 3 the previous one, anything else
    /// focuses the search field. Nothing until the window has a find bar.
    void performFindAction(int tag);
    /// Opens this window's quick-open palette (beeps while one of its modal
    /// dialogs is open; brings a shown palette forward).
    void searchForDocument();
    /// The quick-open palette and its open commands.
    DocumentWindowQuickOpen& quickOpen() { return *quickOpen_; }

    /// Window background for the current appearance.
    void applyWindowAppearance();
    void waitForFirstPaintDuringLaunch();

    /// How the launch wait of this window went, and how long it spun the
    /// main loop; nothing before it ran (a window without a file never runs it).
    struct FirstPaintWaitRecord {
        FirstPaintWaitOutcome outcome = FirstPaintWaitOutcome::afterLaunch;
        std::chrono::steady_clock::duration spent{};
    };
    const std::optional<FirstPaintWaitRecord>& firstPaintWaitRecord() const { return firstPaintWaitRecord_; }

private:
    /// Print, Export and Export as PDF as window actions.
    void installExportActions();
    /// Runs `command` once the preview shows the text the user has: while
    /// editing, the editor's text, rendered into the preview first when it
    /// shows another; nothing is stored or saved and the editor stays.
    void whenPreviewShowsCurrentText(std::function<void()> command);
    /// The open-target items' state, the hand-off, and the navigator's
    /// external-editor and new tab or window items.
    void installOpenTargets();
    friend class DocumentWindowEditing;
    friend class DocumentWindowFormatting;
    friend class DocumentWindowFind;
    friend class DocumentWindowToolbar;
    friend class DocumentWindowQuickOpen;
    friend class DocumentWindowOpenTargets;
    friend class DocumentTabGroup;
    /// What the window shows below its title bar: the split view under the
    /// quick-open overlay. A tab of a group is this widget.
    Gtk::Widget& windowContent();
    void configureWindow();
    void attachToolbar();
    void fileDidChangeOnDisk(const std::filesystem::path& url);
    void finishPresentation(const std::optional<std::filesystem::path>& fileURL);
    void wireNavigation();
    void installWindowActions();
    /// Takes `url` with its text: the switch proper, after a successful read.
    void showReadDocument(const std::filesystem::path& url, const std::string& markdown, bool resumeEditing,
                          NavigationIntent intent, const std::optional<std::string>& fragment);
    void presentErrorAlert(const std::string& message);
    /// Says, once per file this window watched, that changes of `url` on
    /// disk go unnoticed; the alert leaves the window usable meanwhile.
    void reportFileWatchProblem(const std::filesystem::path& url, const std::string& message);
    void presentAlert(const std::string& message, Gtk::MessageType type, bool modal);
    void noteRecentDocument(const std::filesystem::path& url);
    app::MarkdownDocumentController* documentController() const;
    bool windowShouldClose();
    void windowWillClose();
    /// Ends a close that was allowed: the window's state is saved and the
    /// application told on a later turn.
    void finishClose();
    /// Shows the window, or selects its tab and shows the tabs' window.
    void bringToFront();
    /// The first show: joins the tabs of another document window when the
    /// tabbing rules say so, else shows the window.
    void orderFrontOnFirstShow();
    /// The visible document window a new one would join as a tab.
    DocumentWindowController* tabJoinTarget() const;
    bool isDark() const;

    Dependencies dependencies_;
    std::shared_ptr<app::MarkdownDocument> document_;
    Gtk::ApplicationWindow window_;
    // Holds the main toolbar from the first show on; the window takes it as
    // its title bar before it is realized.
    Gtk::Box titlebarSlot_;
    // The window's title bar: this window's toolbar or, while the window
    // shows tabs, the selected tab's.
    Gtk::Stack titleStack_;
    Glib::RefPtr<Gtk::CssProvider> backgroundStyle_;
    std::unique_ptr<MainSplitViewController> split_;
    std::unique_ptr<panels::DocumentSidebar> sidebar_;
    std::unique_ptr<DocumentWindowEditing> editing_;
    std::unique_ptr<panels::InspectorViewController> inspector_;
    std::unique_ptr<DocumentWindowFind> find_;
    std::unique_ptr<DocumentWindowToolbar> toolbar_;
    std::unique_ptr<DocumentWindowQuickOpen> quickOpen_;
    std::unique_ptr<DocumentWindowOpenTargets> openTargets_;
    std::shared_ptr<DocumentTabGroup> tabGroup_;
    bool isAskingBeforeClose_ = false;
    std::unique_ptr<app::FileWatcher> fileWatcher_;
    // The files whose watch problem the user has been told about.
    std::set<std::filesystem::path> toldWatchProblems_;
    FullscreenToolbarTheme fullscreenToolbarTheme_;
    EscapeKeyMonitor themesPopoverEscapeMonitor_;
    WindowTabbingSetup tabbingSetup_;
    std::optional<std::filesystem::path> currentFileURL_;
    std::optional<std::string> currentMarkdown_;
    std::optional<std::filesystem::path> projectFolder_;
    bool isToolbarAttached_ = false;
    bool wasPresented_ = false;
    std::optional<FirstPaintWaitRecord> firstPaintWaitRecord_;
    // Counts reads after changes on disk: only the newest one's text is shown.
    std::uint64_t diskReadGeneration_ = 0;
    // Counts switches to other documents: only the newest one's read is shown.
    std::uint64_t navigationGeneration_ = 0;
    // Counts the inspector's computations: only the newest one is shown.
    std::uint64_t inspectorComputation_ = 0;
    // The outline's and inspector's update for the newest text, until the
    // page shows that text (or the fallback's time has passed).
    std::function<void()> pendingPanelsUpdate_;
    std::optional<concurrency::TaskHandle> pendingPanelsFallback_;
    NavigationHistory history_;
    std::optional<std::filesystem::path> pendingEditModeURL_;
    std::list<std::unique_ptr<Gtk::MessageDialog>> alerts_;
    std::unique_ptr<app::OpenPanel> openPanel_;
    std::shared_ptr<DocumentWindowController*> self_;
};

}  // namespace sorvane::document
