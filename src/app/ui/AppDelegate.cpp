/*
 * Builds the application's parts, connects them and steers the process from launch to exit. The
 * constructor makes the document controller, workspace, relauncher and termination coordinator;
 * the startup signal adds what needs a running GTK, such as commands and settings. An activation
 * or a finished open request then completes the launch, and the workspace starts at once or after
 * the first document has painted. Quit requests go to the coordinator, whose answer comes back
 * through replyToTermination. The parts reach each other through callbacks on this object, so
 * their order of creation and destruction matters.
 */
#include "app/ui/AppDelegate.h"

#include "app/core/ApplicationInfo.h"
#include "app/core/CrashReportingSwitch.h"
#include "app/core/UsagePing.h"
#include "app/core/WorkerDocumentReader.h"
#include "app/launch/CommandLineToolInstaller.h"
#include "app/launch/LaunchArguments.h"
#include "app/launch/OpenRequestTargets.h"
#include "app/ui/ApplicationCommands.h"
#include "app/ui/ApplicationSettingsHost.h"
#include "app/ui/DocumentWindowPushTarget.h"
#include "app/ui/FileChooserOpenPanel.h"
#include "app/ui/LaunchEventReport.h"
#include "app/ui/RecentFilesPalette.h"
#include "app/ui/RecentManagerStore.h"
#include "app/ui/WorkspacePreviewAdapter.h"
#include "document/DocumentWindowControllerFactory.h"
#include "document/popups/WhatsNewPresenter.h"
#include "platform/concurrency/ThreadPool.h"
#include "platform/l10n/Localization.h"
#include "platform/log/Logger.h"
#include "preview/core/AppLanguageSetting.h"
#include "render/highlighter/CodeHighlighter.h"
#include "render/settings/SharedDefaults.h"
#include "settings/core/SettingsModel.h"
#include "settings/core/Updater.h"
#include "workspace/ui/window/core/WorkspaceLaunchOptions.h"
#include "platform/windows/ActiveWindow.h"

#include <asio/post.hpp>
#include <giomm/simpleaction.h>
#include <glib-unix.h>
#include <glibmm/main.h>
#include <gdkmm/frameclock.h>
#include <gtkmm/messagedialog.h>

#include <chrono>
#include <csignal>

namespace sorvane::app {

namespace {

const platform::Logger& shellLog() {
    static const platform::Logger logger{platform::appSubsystem(), "shell"};
    return logger;
}

// Reports the first paint only: the handler takes itself off the clock. Disconnecting matches
// function and data, so the null data must equal what the connect call passed.
void onOpenErrorPainted(GdkFrameClock* clock, gpointer) {
    reportLaunchEvent("open error shown");
    g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(&onOpenErrorPainted), nullptr);
}

// The longest the workspace's start waits for the launch's document window
// to paint its page, and how often it looks.
constexpr std::chrono::milliseconds kWorkspaceStartWaitLimit{2000};
// With a look every 16 ms, the 2000 ms limit allows about 125 looks.
constexpr unsigned kWorkspaceStartWaitIntervalMs = 16;

// GLib calls this from the main loop, not inside the signal handler, so ordinary code may run
// here. Continuing keeps the source installed: a second signal asks again, and the destructor can
// remove the stored source numbers.
gboolean onTerminationSignal(gpointer data) {
    static_cast<AppDelegate*>(data)->requestTermination();
    return G_SOURCE_CONTINUE;
}

}  // namespace

// A null `reader` makes the delegate own a WorkerDocumentReader. A reader passed in is only
// referenced and must outlive the delegate.
AppDelegate::AppDelegate(ModelRuntimeServices& models, DocumentReader* reader,
                         std::filesystem::path relaunchExecutable)
    : application_(Gtk::Application::create(std::string(kApplicationID), Gio::Application::Flags::HANDLES_OPEN)),
      sessionEndInhibit_(*application_),
      models_(models),
      defaults_(platform::openDefaultsDomain(platform::kApplicationDefaultsDomain)),
      ownReader_(reader ? nullptr : std::make_unique<WorkerDocumentReader>()),
      reader_(reader ? *reader : *ownReader_) {
    document::DocumentWindowController::Dependencies windows;
    windows.application = application_.get();
    windows.mainLoop = &main_;
    windows.defaults = defaults_;
    // The callbacks below look up members when called, not now: the document controller is made
    // further down, and the commands and settings host only at startup.
    windows.hasFinishedLaunching = [this] { return hasFinishedLaunching_; };
    windows.closed = [this](const DocumentWindow* window) { documentController_->windowDidClose(window); };
    windows.reloadedFromDisk = [](const std::filesystem::path& path) { reportLaunchEvent("reloaded " + path.string()); };
    windows.noteRecentDocument = [this](const std::filesystem::path& url) {
        documentController_->noteNewRecentDocumentURL(url);
    };
    windows.documentReader = &reader_;
    windows.documentController = [this] { return documentController_.get(); };
    windows.makeOpenPanel = [](Gtk::Window& parent) -> std::unique_ptr<OpenPanel> {
        return std::make_unique<FileChooserOpenPanel>(&parent);
    };
    // The menus' sidebar check marks follow the toolbar's and the panes' changes too.
    windows.sidebarDidChange = [this] {
        // Document windows may report before startup has made the commands or after the destructor
        // has dropped them, hence the null test here and for the settings host.
        if (commands_) commands_->updateSidebarState();
    };
    windows.applyAlwaysOnTop = [this](bool onTop) {
        if (settingsHost_) settingsHost_->applyAlwaysOnTop(onTop);
    };
    windowFactory_ = std::make_unique<document::DocumentWindowControllerFactory>(std::move(windows));
    documentController_ = std::make_unique<MarkdownDocumentController>(*windowFactory_, documentOpenFlags(), reader_);
    documentController_->setFolderOpener([this](const std::filesystem::path& folder) { openFolderInDocumentWindow(folder); });
    documentController_->documentOpened().connect(
        [](const std::filesystem::path& path) { reportLaunchEvent("opened " + path.string()); });
    // The windows may all have gone while the last open was reading.
    documentController_->documentOpensDidFinish().connect(
        [this] { Glib::signal_idle().connect_once([this] { checkForNoWindowsLeft(); }); });
    workspace::WorkspacePreviewApplication::Dependencies workspace;
    workspace.application = application_.get();
    workspace.main = &main_;
    workspace.windowList = [this]() -> Glib::RefPtr<Gio::MenuModel> {
        return commands_ ? commands_->windowList().section() : Glib::RefPtr<Gio::MenuModel>();
    };
    workspace.closeUntitledDocuments = [this] { closeUntitledDocuments(); };
    workspace.activateModelRuntimes = [this](const std::shared_ptr<workspace::ModelServiceWorkspace>& services) {
        models_.activateWorkspaceRuntimes(main_, services);
    };
    workspace.modelBridge = [this] { return models_.workspaceModelBridge(main_); };
    workspace.windowClosed = [this] { Glib::signal_idle().connect_once([this] { checkForNoWindowsLeft(); }); };
    auto preview = std::make_unique<WorkspacePreviewAdapter>(std::move(workspace));
    // A borrowed pointer to the adapter that workspace_ owns from the next line on. It keeps the
    // adapter's own type for setArguments and is valid only until workspace_ is reset.
    workspacePreview_ = preview.get();
    workspace_ = std::move(preview);
    // Relaunching ends the program by the same request as quitting, so the questions about unsaved
    // edits apply to it too. The documents to reopen are asked for through the callback, not fixed
    // here.
    relauncher_ = std::make_unique<AppRelauncher>(
        main_, relaunchExecutable.empty() ? currentExecutablePath() : relaunchExecutable,
        [this] { requestTermination(); },
        [this] { return documentController_->relaunchDocuments(); });
    coordinator_ = std::make_unique<TerminationCoordinator>(
        main_, *relauncher_, models_, [this] { return documentController_->allDocumentWindows(); },
        [this](bool terminate) { replyToTermination(terminate); });

    // Without registering with the session manager GTK never hears that the
    // session ends, and the program would be ended with unsaved edits.
    application_->property_register_session() = true;
    application_->signal_startup().connect([this] { onStartup(); });
    application_->signal_activate().connect([this] { onActivate(); });
    application_->signal_open().connect(
        [this](const Gio::Application::type_vec_files& files, const Glib::ustring& hint) { onOpen(files, hint); });
    application_->signal_shutdown().connect([this] { onShutdown(); });
}

AppDelegate::~AppDelegate() {
    // The timer and the signal sources hold a plain pointer to this object, so they go before any
    // member does.
    workspaceStartWait_.disconnect();
    for (unsigned source : signalSources_) g_source_remove(source);
    // The shared settings model calls the host, which goes first.
    settings::SettingsModel::releaseShared();
    recentFilesPalette_.reset();
    // The commands hold a pointer to the settings host, so they are dropped first.
    commands_.reset();
    settingsHost_.reset();
    // Windows go before the application they belong to.
    coordinator_.reset();
    // The workspace's callbacks use the document controller, for example to close untitled
    // documents, so the controller is released after it.
    workspace_.reset();
    documentController_.reset();
}

int AppDelegate::run(int argc, char** argv) {
    // The workspace reads its own options; the toolkit would refuse them.
    std::vector<std::string> arguments(argv, argv + argc);
    workspacePreview_->setArguments(arguments);
    std::vector<std::string> kept = withFilesAfterEndOfOptions(workspace::withoutWorkspaceLaunchOptions(arguments));
    std::vector<char*> keptArgv;
    // The pointers lead into the strings of `kept`, which must be neither resized nor destroyed
    // until run returns.
    for (auto& argument : kept) keptArgv.push_back(argument.data());
    keptArgv.push_back(nullptr);
    // The count leaves out the closing null pointer: three kept arguments give a count of 3 and an
    // array of four entries.
    return application_->run(static_cast<int>(kept.size()), keptArgv.data());
}

void AppDelegate::onStartup() {
    // Only the termination coordinator ends the application, also when the
    // last window closes.
    application_->hold();
    // Remembers that the hold above is still open, so that replyToTermination releases it exactly
    // once.
    isHeld_ = true;
    // GTK is ready from here on; the list is read once, at start-up.
    recentStore_ = std::make_unique<RecentManagerStore>(Gtk::RecentManager::get_default(), defaults_);
    documentController_->setRecentDocumentsStore(recentStore_.get());

    auto quit = Gio::SimpleAction::create("quit");
    quit->signal_activate().connect([this](const Glib::VariantBase&) { requestTermination(); });
    application_->add_action(quit);
    application_->set_accel_for_action("app.quit", "<Primary>q");
    auto install = Gio::SimpleAction::create("install-command-line-tools");
    install->signal_activate().connect([this](const Glib::VariantBase&) { installCommandLineTool(); });
    application_->add_action(install);
    // Comes before activation or an open request can arrive, because GApplication emits startup
    // first; both of those may need the commands and the settings.
    installCommands();

    signalSources_.push_back(g_unix_signal_add(SIGTERM, onTerminationSignal, this));
    signalSources_.push_back(g_unix_signal_add(SIGINT, onTerminationSignal, this));
    application_->signal_query_end().connect([this] { sessionWillEnd(); });
    // The check is put off to idle because GTK is still removing the window while this signal
    // runs.
    application_->signal_window_removed().connect([this](Gtk::Window*) {
        Glib::signal_idle().connect_once([this] { checkForNoWindowsLeft(); });
    });
    application_->property_active_window().signal_changed().connect([this] {
        const bool hasActiveWindow = platform::activeWindow(*application_) != nullptr;
        // Only the step from no active window to some active window counts. Moving straight from
        // one window of the program to another leaves both flags true and reports nothing.
        if (hasActiveWindow && !hadActiveWindow_) applicationDidBecomeActive();
        hadActiveWindow_ = hasActiveWindow;
    });
}

// Builds from the bottom up: the updater and the window list, then the settings host that uses the
// list, then the settings model that uses host and updater, and last the commands. Moving a step
// up would hand out a null pointer.
void AppDelegate::installCommands() {
    updater_ = std::make_unique<settings::Updater>(defaults_, [] { return settings::Updater::Clock::now(); }, &main_);
    pushWindows_ = std::make_unique<DocumentWindowPushList>([this] { return documentWindowControllers(); });
    ApplicationSettingsHost::Dependencies host;
    host.application = application_.get();
    host.standard = defaults_;
    host.shared = preview::sharedDefaultsSuite();
    host.windows = pushWindows_.get();
    host.menuStateChanged = [this] {
        // The host exists before the commands do, so a change reported in between has no menus to
        // update.
        if (!commands_) return;
        commands_->updateAppearanceState();
        commands_->updateContentWidthState();
    };
    host.reloadSettingsControls = [] { settings::SettingsModel::shared().reloadFromDefaults(); };
    host.restartNow = [this] { relauncher_->requestRelaunch(); };
    settingsHost_ = std::make_unique<ApplicationSettingsHost>(std::move(host));

    settings::SettingsEnvironment environment;
    environment.standard = defaults_;
    environment.shared = preview::sharedDefaultsSuite();
    environment.host = settingsHost_.get();
    environment.updater = updater_.get();
    environment.availableLanguages = preview::availableAppLanguages();
    // Asked anew at each call, while loadedLanguage below is worked out once and keeps describing
    // the running process.
    environment.preferredLanguages = [] { return preview::globalPreferredLanguages(); };
    // The language this run shows: a choice made now applies at the next start.
    environment.loadedLanguage =
        preview::effectiveAppLanguage(preview::storedAppLanguage(defaults_.get(), environment.availableLanguages)
                                          .value_or(""),
                                      environment.availableLanguages, preview::globalPreferredLanguages())
            .value_or("");
    settings::SettingsModel::installShared(std::move(environment));

    openPanel_ = std::make_unique<FileChooserOpenPanel>();
    ApplicationCommands::Dependencies commands;
    commands.application = application_.get();
    commands.currentWindow = [this] {
        // Yields null when there is no current window or when it is of another DocumentWindow
        // type, so the commands must cope with null.
        return std::dynamic_pointer_cast<document::DocumentWindowController>(currentDocumentWindowController());
    };
    commands.allWindows = [this] { return documentWindowControllers(); };
    commands.settings = settingsHost_.get();
    commands.updater = updater_.get();
    commands.showSettings = [this] { workspace_->showSettings(); };
    commands.openDocument = [this] {
        documentController_->openDocument(*openPanel_,
                                          [this](const std::filesystem::path& url, const MarkdownDocumentError& error) {
                                              presentOpenError(url, error);
                                          });
    };
    commands.installCommandLineTool = [this] { installCommandLineTool(); };
    commands.showWhatsNewWindow = [this](Gtk::Window* parent) {
        // When this hook is set it replaces the standard presenter.
        if (showWhatsNewWindow)
            showWhatsNewWindow(parent);
        else
            document::popups::WhatsNewPresenter::shared().showWhatsNewWindow(parent);
    };
    commands.showRecentFilesPalette = [this] { showRecentFilesPalette(); };
    commands_ = std::make_unique<ApplicationCommands>(std::move(commands));
    // Comes after commands_ is set, since menuStateChanged does nothing before that.
    settingsHost_->applyStoredAppearance();
}

void AppDelegate::showRecentFilesPalette() {
    // At most one palette exists: asking again raises the open one and keeps the list it was
    // given.
    if (recentFilesPalette_) {
        recentFilesPalette_->bringToFront();
        return;
    }
    RecentFilesPalette::Dependencies palette;
    palette.application = application_.get();
    palette.mainLoop = &main_;
    palette.defaults = defaults_;
    palette.open = [this](const std::filesystem::path& url) {
        // `url` is captured by value because reading may finish long after the palette and its
        // list are gone.
        documentController_->openDocumentWithContentsOfURL(
            url, true, [this, url](std::shared_ptr<MarkdownDocument>, bool, std::optional<MarkdownDocumentError> error) {
                if (error) presentOpenError(url, *error);
            });
    };
    palette.openFolder = [this] { application_->activate_action("open-document"); };
    // Dropping the palette lets the next request build a new one with the recent documents of that
    // moment.
    palette.dismissed = [this] { recentFilesPalette_.reset(); };
    recentFilesPalette_ = std::make_unique<RecentFilesPalette>(std::move(palette));
    recentFilesPalette_->present(documentController_->recentDocuments().recentDocumentURLs());
}

// Narrows the windows to the concrete controller type that commands and settings pushes need,
// keeping their order and skipping other types.
std::vector<std::shared_ptr<document::DocumentWindowController>> AppDelegate::documentWindowControllers() const {
    std::vector<std::shared_ptr<document::DocumentWindowController>> windows;
    for (const auto& window : allDocumentWindowControllers()) {
        if (auto controller = std::dynamic_pointer_cast<document::DocumentWindowController>(window)) {
            windows.push_back(std::move(controller));
        }
    }
    return windows;
}

void AppDelegate::applicationDidFinishLaunching() {
    const ApplicationInfo info = applicationInfoFromSettings(*defaults_);
    startCrashReporting(info, *defaults_, signalCrashReporter());
    // Set before the workspace starts: until then checkForNoWindowsLeft returns at once, so a
    // launch with no window yet is not taken for the last window closing.
    hasFinishedLaunching_ = true;
    reportLaunchEvent("launched");
    startWorkspaceAfterFirstPaint();
    // The launch itself counts as becoming active, even when no window has the focus yet.
    applicationDidBecomeActive();
}

void AppDelegate::applicationDidBecomeActive() {
    captureDailyUsagePing(applicationInfoFromSettings(*defaults_), *defaults_, WallClock::now(),
                          sharedUsagePingTransport());
}

void AppDelegate::onActivate() {
    // The first activation completes the launch. Later ones, such as a second start of the program
    // that GApplication forwards here, bring the windows up.
    if (!hasFinishedLaunching_) {
        applicationDidFinishLaunching();
        return;
    }
    workspace_->showMainWindow();
    // Presented after the workspace window, so that the current document ends up in front of it.
    if (auto window = currentDocumentWindowController()) window->present();
}

// Also receives files forwarded from a later start of the program. GApplication emits open instead
// of activate when files are named, so this path has to complete the launch itself.
void AppDelegate::onOpen(const Gio::Application::type_vec_files& files, const Glib::ustring&) {
    std::vector<std::filesystem::path> targets;
    for (const auto& file : files) {
        const std::string uri = file->get_uri();
        auto target = openRequestTargetPath(uri);
        if (!target) {
            // Addresses and paths of documents stay out of the default log.
            shellLog().notice("Ignoring an open request that names no local file");
            shellLog().debug("Ignored open request: {}", uri);
            continue;
        }
        targets.push_back(std::move(*target));
    }
    // A request with nothing usable must still finish, or a launch made of such addresses would
    // never reach its end.
    if (targets.empty()) {
        openRequestDidFinish();
        return;
    }
    // Making the code-colouring engine (a script context that evaluates
    // highlight.js) takes tens of milliseconds; it is made on a worker while
    // the documents are read and their windows made, so that the first
    // page's build finds it ready instead of making it on the main thread.
    if (!didStartCodeEngine_) {
        // Set before posting, so that further open requests do not queue the work again.
        didStartCodeEngine_ = true;
        asio::post(concurrency::workerExecutor(), [] { render::CodeHighlighter::sharedEngine(); });
    }
    // The documents' windows come first: the Open dialog of a launch shows
    // only when none of them could be opened.
    auto unfinished = std::make_shared<std::size_t>(targets.size());
    for (const auto& target : targets) {
        documentController_->openDocumentWithContentsOfURL(
            target, true,
            [this, target, unfinished](std::shared_ptr<MarkdownDocument>, bool,
                                       std::optional<MarkdownDocumentError> error) {
                // The error is presented before the count drops, so openErrorsToShow_ is already
                // raised when the request finishes.
                if (error) presentOpenError(target, *error);
                if (--*unfinished == 0) openRequestDidFinish();
            });
    }
}

// During a launch this completes it, workspace included. For a later request it only starts the
// workspace, ending a wait that may still be running.
void AppDelegate::openRequestDidFinish() {
    if (!hasFinishedLaunching_) {
        applicationDidFinishLaunching();
    } else {
        startWorkspace();
    }
}

// True while some window's own wait for its first paint timed out and the page has still not
// painted. A hidden window is left out, since it may not paint at all and would hold the workspace
// back for the full limit.
bool AppDelegate::isAwaitingLaunchFirstPaint() const {
    for (const auto& window : documentWindowControllers()) {
        const auto& record = window->firstPaintWaitRecord();
        if (record && record->outcome == document::FirstPaintWaitOutcome::timedOut &&
            !window->previewViewController().hasPaintedFirstDocument() && window->window().get_visible()) {
            return true;
        }
    }
    return false;
}

void AppDelegate::startWorkspaceAfterFirstPaint() {
    if (!isAwaitingLaunchFirstPaint()) {
        startWorkspace();
        return;
    }
    // The steady clock keeps the limit at two seconds even if the system time is changed
    // meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + kWorkspaceStartWaitLimit;
    workspaceStartWait_ = Glib::signal_timeout().connect(
        [this, deadline] {
            // True keeps the timer running. Painting or the deadline, whichever comes first, lets
            // the start go ahead: a page painted after 100 ms releases it at the next look.
            if (isAwaitingLaunchFirstPaint() && std::chrono::steady_clock::now() < deadline) return true;
            // Started from here, the connection is done with.
            workspaceStartWait_ = sigc::connection();
            // The connection is emptied before this call, so a check for remaining windows made
            // during the start finds no wait pending.
            workspace_->start();
            return false;
        },
        kWorkspaceStartWaitIntervalMs);
}

void AppDelegate::startWorkspace() {
    // Cancels a running wait, which would otherwise start the workspace a second time.
    // Disconnecting an empty connection does nothing.
    workspaceStartWait_.disconnect();
    workspace_->start();
}

void AppDelegate::onShutdown() {
    // The session manager may end the program itself (its user logged out
    // anyway); nothing may be held past the application's end.
    sessionEndInhibit_.release();
    // Left to the shutdown signal, which GApplication emits after its main loop has ended, so
    // documents have been dealt with by then.
    relauncher_->relaunchIfArmed();
}

std::shared_ptr<DocumentWindow> AppDelegate::currentDocumentWindowController() const {
    return documentController_->currentDocumentWindow();
}

std::vector<std::shared_ptr<DocumentWindow>> AppDelegate::allDocumentWindowControllers() const {
    return documentController_->allDocumentWindows();
}

void AppDelegate::openFolderInDocumentWindow(const std::filesystem::path& folder) {
    documentController_->openFolderInDocumentWindow(folder, currentDocumentWindowController());
}

// The common way out for the quit action, SIGTERM and SIGINT, the session's end, a relaunch and
// the last window closing. It only asks: the decision arrives in replyToTermination.
void AppDelegate::requestTermination() { coordinator_->handleTerminationRequest(); }

void AppDelegate::installCommandLineTool() {
    CommandLineToolInstaller(CommandLineToolInstaller::processEnvironment()).installCommandLineTool();
}

// The request may be answered before it returns, in which case no save is in progress and the
// session is not held.
void AppDelegate::sessionWillEnd() {
    requestTermination();
    // The session goes on ending once this returns unless something holds
    // it; it waits while the user answers the questions about unsaved edits.
    if (coordinator_->isTerminationSaveInProgress())
        sessionEndInhibit_.hold(platform::activeWindow(*application_));
}

// Receives the coordinator's decision. A refusal leaves the application running and its hold in
// place; consent gives up the session inhibit first, then the hold, then quits.
void AppDelegate::replyToTermination(bool terminate) {
    if (!terminate) {
        // Edits the user kept still hold the session's end off, so that it
        // cannot go on and end the program with them.
        if (!coordinator_->hasUnsavedEdits()) sessionEndInhibit_.release();
        return;
    }
    sessionEndInhibit_.release();
    reportLaunchEvent("terminating");
    // Guards against a second consent, because releasing a GApplication more often than it was
    // held is an error.
    if (isHeld_) {
        isHeld_ = false;
        application_->release();
    }
    application_->quit();
}

void AppDelegate::checkForNoWindowsLeft() {
    // Hidden windows do not count, so a closed workspace window does not keep the program running.
    if (!hasFinishedLaunching_ || hasVisibleWindow()) return;
    // The workspace window was still to come: it comes now instead.
    if (workspaceStartWait_.connected()) {
        // Closing the only document during the wait therefore brings the workspace up instead of
        // ending the program.
        startWorkspace();
        return;
    }
    // A window or an error dialog is still to come.
    if (documentController_->isOpeningDocuments() || openErrorsToShow_ > 0) return;
    requestTermination();
}

// Shows the failure in a dialog from a later idle turn. The default log gets a line without the
// path, which goes to the debug level only.
void AppDelegate::presentOpenError(const std::filesystem::path& url, const MarkdownDocumentError& error) {
    shellLog().notice("A document could not be opened");
    shellLog().debug("Could not open {}: {}", url.string(), error.message());
    reportLaunchEvent("open failed " + url.string());
    std::string title = SV_L10N("The document “%@” could not be opened.", "Open failure alert");
    // Only the file's name enters the title: for "/tmp/notes.md" the placeholder becomes
    // "notes.md". A translation without the placeholder is shown as it stands.
    if (auto at = title.find("%@"); at != std::string::npos) title.replace(at, 2, url.filename().string());
    // Counted from now until the dialog is built, so that a check for remaining windows in between
    // does not end the program before the user sees the error.
    ++openErrorsToShow_;
    // Title and message are copied into the callback, since `error` is a reference that need not
    // outlive this call.
    Glib::signal_idle().connect_once([this, title, detail = error.message()] {
        // The count can drop before the dialog shows, because no other idle callback runs until
        // this one returns.
        --openErrorsToShow_;
        auto* dialog = new Gtk::MessageDialog(title, false, Gtk::MessageType::WARNING, Gtk::ButtonsType::OK, true);
        dialog->set_secondary_text(detail);
        if (auto* parent = platform::activeWindow(*application_))
            dialog->set_transient_for(*parent);
        // Makes the dialog one of the application's windows: while visible it keeps the program
        // alive, and its removal triggers the check for remaining windows.
        application_->add_window(*dialog);
        dialog->signal_response().connect([dialog](int) {
            dialog->hide();
            // Deleted in a later idle turn, because the dialog is still emitting its response
            // signal here.
            Glib::signal_idle().connect_once([dialog] { delete dialog; });
        });
        dialog->show();
        // Reported once the dialog has been drawn, for tests that look at it.
        if (auto clock = dialog->get_frame_clock()) {
            // Connected after show, as a GTK widget has a frame clock only once it is realized.
            g_signal_connect(clock->gobj(), "after-paint", G_CALLBACK(onOpenErrorPainted), nullptr);
        }
    });
}

// ---- Workspace window ----------------------------------------------------------

bool AppDelegate::hasVisibleWindow() const {
    // The workspace window stays when it is closed, hidden.
    for (Gtk::Window* window : application_->get_windows()) {
        if (window->get_visible()) return true;
    }
    return false;
}

void AppDelegate::closeUntitledDocuments() {
    // Collected first and closed afterwards: closing reports back to the document controller and
    // may change the list being walked. The shared pointers keep the windows alive meanwhile.
    std::vector<std::shared_ptr<DocumentWindow>> untitled;
    for (const auto& entry : documentController_->documents()) {
        // Passes over documents that have a file and those without a window; the second test also
        // makes the front() calls below valid.
        if (!entry.document || entry.document->fileURL() || entry.windows.empty()) continue;
        // A window that shows a folder the launch named is not an empty one.
        if (entry.windows.front()->projectFolder()) continue;
        untitled.push_back(entry.windows.front());
    }
    for (const auto& window : untitled) {
        if (auto controller = std::dynamic_pointer_cast<document::DocumentWindowController>(window)) controller->window().close();
    }
}

}  // namespace sorvane::app
