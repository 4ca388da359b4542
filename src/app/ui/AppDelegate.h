#pragma once

#include "app/core/AppRelauncher.h"
#include "app/launch/MarkdownDocumentController.h"
#include "app/launch/ModelRuntimeServices.h"
#include "app/launch/TerminationCoordinator.h"
#include "app/launch/WorkspaceApplication.h"
#include "app/ui/SessionEndInhibit.h"
#include "platform/concurrency/GLibMainLoop.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/paths/ApplicationID.h"

#include <gtkmm/application.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace sorvane::settings {
class Updater;
}

namespace sorvane::document {
class DocumentWindowController;
}

namespace sorvane::app {

class RecentManagerStore;
class FileChooserOpenPanel;
class RecentFilesPalette;
class ApplicationCommands;
class ApplicationSettingsHost;
class DocumentWindowPushList;
class WorkspacePreviewAdapter;

using platform::kApplicationID;

/// The application: owns the Gtk::Application (one instance per session:
/// a second launch hands its files to the first over D-Bus and exits) and
/// the objects that live as long as the process (workspace, document
/// controller, relauncher, termination coordinator). The first activation
/// or open request finishes launching: crash reporting starts and the
/// workspace is started. Files and folders of an open request, paths or
/// project-folder URLs, go to the document controller. Every way of quitting
/// (Quit, the last window closing, SIGTERM or SIGINT, the session ending)
/// goes through the termination coordinator. Files are read off the main
/// thread; while an open is unfinished, or its error is about to be shown,
/// having no window does not end the application, and the launch finishes
/// (the Open dialog may show) once the opens it was started with are done.
/// Main thread.
class AppDelegate {
public:
    /// `models` must outlive the delegate; so must `reader`, which reads the
    /// documents (on worker threads when null). A relaunch starts
    /// `relaunchExecutable` (the running program when empty).
    explicit AppDelegate(ModelRuntimeServices& models, DocumentReader* reader = nullptr,
                         std::filesystem::path relaunchExecutable = {});
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    /// Runs the application loop; the process exit status.
    int run(int argc, char** argv);

    /// True once the first activation or open request has been handled.
    bool hasFinishedLaunching() const { return hasFinishedLaunching_; }

    // ---- Document windows ----------------------------------------------

    /// The active document window, else the first in document order.
    std::shared_ptr<DocumentWindow> currentDocumentWindowController() const;
    std::vector<std::shared_ptr<DocumentWindow>> allDocumentWindowControllers() const;
    /// Shows `folder` in the current document window's project navigator, or
    /// in a new untitled window's.
    void openFolderInDocumentWindow(const std::filesystem::path& folder);

    // ---- Commands -----------------------------------------------------------

    /// The Quit command ("app.quit", Ctrl+Q).
    void requestTermination();
    /// Installs the command-line tool ("app.install-command-line-tools").
    void installCommandLineTool();

    /// The application's commands and the window list; from start-up on.
    ApplicationCommands& commands() { return *commands_; }
    /// Where the settings model sends its changes; from start-up on.
    ApplicationSettingsHost& settingsHost() { return *settingsHost_; }
    Gtk::Application& application() { return *application_; }
    /// Shows the What's New panel, centred on `parent` or on the screen;
    /// the shared panel when empty (tests record the request instead).
    std::function<void(Gtk::Window* parent)> showWhatsNewWindow;
    /// The quick-open palette shown while no document window is open, if any.
    RecentFilesPalette* recentFilesPalette() const { return recentFilesPalette_.get(); }

    MarkdownDocumentController& documentController() { return *documentController_; }
    AppRelauncher& relauncher() { return *relauncher_; }

private:
    void onStartup();
    void onActivate();
    void onOpen(const Gio::Application::type_vec_files& files, const Glib::ustring& hint);
    void onShutdown();
    void applicationDidFinishLaunching();
    /// The opens of one open request are done: launching finishes, or the
    /// workspace is started again.
    void openRequestDidFinish();
    void applicationDidBecomeActive();
    void replyToTermination(bool terminate);
    /// The desktop session is about to end (log out, shut down): the same
    /// quit as any other, and the session waits while it asks about edits.
    void sessionWillEnd();
    void checkForNoWindowsLeft();
    /// Tells the user that `url` could not be opened and why, in a dialog of
    /// its own shown once the current main-loop turn is done (so it comes
    /// above the Open dialog of a launch).
    void presentOpenError(const std::filesystem::path& url, const MarkdownDocumentError& error);
    /// Makes the settings host, the shared settings model and the commands.
    void installCommands();
    /// The recent-files palette, made on first use; shown again when it is.
    void showRecentFilesPalette();
    std::vector<std::shared_ptr<document::DocumentWindowController>> documentWindowControllers() const;
    // Workspace window
    /// Closes the windows of the untitled documents.
    void closeUntitledDocuments();
    bool hasVisibleWindow() const;
    /// Starts the workspace at the end of launching; after the launch's
    /// document window waited for its page in vain, once that page has
    /// painted (or kWorkspaceStartWaitLimit has passed), so that making the
    /// workspace window never delays the document's first paint.
    void startWorkspaceAfterFirstPaint();
    /// Starts the workspace now, in place of a start still waiting.
    void startWorkspace();
    bool isAwaitingLaunchFirstPaint() const;

    // Declared first, destroyed last: every widget needs the application.
    Glib::RefPtr<Gtk::Application> application_;
    // Held from the session's end while unsaved edits are asked about.
    SessionEndInhibit sessionEndInhibit_;
    concurrency::GLibMainLoop main_;
    ModelRuntimeServices& models_;
    std::shared_ptr<platform::UserDefaults> defaults_;
    // Before the windows and the document controller, which read through it.
    std::unique_ptr<DocumentReader> ownReader_;
    DocumentReader& reader_;
    std::unique_ptr<DocumentWindowFactory> windowFactory_;
    // Outlives the document controller, which keeps its recent documents there.
    std::unique_ptr<RecentManagerStore> recentStore_;
    std::unique_ptr<MarkdownDocumentController> documentController_;
    std::unique_ptr<WorkspaceApplication> workspace_;
    // Workspace window: the same object as workspace_.
    WorkspacePreviewAdapter* workspacePreview_ = nullptr;
    std::unique_ptr<AppRelauncher> relauncher_;
    std::unique_ptr<TerminationCoordinator> coordinator_;
    std::unique_ptr<settings::Updater> updater_;
    std::unique_ptr<DocumentWindowPushList> pushWindows_;
    std::unique_ptr<ApplicationSettingsHost> settingsHost_;
    std::unique_ptr<ApplicationCommands> commands_;
    std::unique_ptr<FileChooserOpenPanel> openPanel_;
    std::unique_ptr<RecentFilesPalette> recentFilesPalette_;
    std::vector<unsigned> signalSources_;
    bool hasFinishedLaunching_ = false;
    bool isHeld_ = false;
    bool hadActiveWindow_ = false;
    bool didStartCodeEngine_ = false;
    // The workspace start waiting for the launch's first paint.
    sigc::connection workspaceStartWait_;
    // Open errors whose dialog has not been added to the application yet.
    int openErrorsToShow_ = 0;
};

}  // namespace sorvane::app
