#include "document/DocumentWindowController.h"

#include "document/DocumentWindowEditing.h"
#include "document/DocumentWindowFind.h"
#include "document/DocumentWindowToolbar.h"
#include "document/DocumentWindowQuickOpen.h"
#include "document/DocumentTabGroup.h"
#include "document/TabFocusVisibility.h"
#include "document/DocumentWindowOpenTargets.h"
#include "document/opentargets/GioHandoffSystem.h"
#include "document/core/FileURLFragment.h"

#include "app/core/FileUrls.h"
#include "app/launch/MarkdownDocumentController.h"
#include "platform/appearance/GtkAppearance.h"
#include "platform/log/LaunchSignposts.h"
#include "platform/log/Logger.h"
#include "document/core/FirstPaintWait.h"
#include "document/core/MarkdownDiskState.h"
#include "document/core/WindowBackgroundColor.h"
#include "document/core/WindowSize.h"
#include "document/popups/MonitorWorkArea.h"
#include "document/popups/core/DiagramPopupLayout.h"
#include "document/popups/WhatsNewPresenter.h"
#include "platform/concurrency/ThreadPool.h"
#include "platform/concurrency/WeakCallback.h"
#include "platform/l10n/Localization.h"
#include "app/core/WindowTitles.h"
#include "render/TaskCheckbox.h"
#include "render/settings/SharedDefaults.h"

#include <asio/post.hpp>
#include <glibmm/main.h>

namespace sorvane::document {

namespace {

using WeakController = std::weak_ptr<DocumentWindowController*>;

DocumentWindowController* lockController(const WeakController& weak) {
    auto strong = weak.lock();
    return strong ? *strong : nullptr;
}

// Marks a Gtk window as a document window's, for the tabbing rules.
constexpr const char* kControllerKey = "sorvane-document-window-controller";

// How long the outline and inspector wait at most for the page to show a new
// text before they take it anyway.
constexpr auto kPanelsUpdateFallbackDelay = std::chrono::seconds(1);

}  // namespace

DocumentWindowController::DocumentWindowController(Dependencies dependencies,
                                                   std::shared_ptr<app::MarkdownDocument> document)
    : dependencies_(std::move(dependencies)),
      document_(std::move(document)),
      self_(std::make_shared<DocumentWindowController*>(this)) {
    auto interval = app::beginLaunchSignpostInterval(app::launch_signpost::makeWindow);
    window_.set_default_size(kInitialWindowSize.width, kInitialWindowSize.height);
    window_.set_title("Sorvane");
    window_.add_css_class("document-window");
    configureWindow();
    app::endLaunchSignpostInterval(app::launch_signpost::makeWindow, interval);
}

DocumentWindowController::~DocumentWindowController() {
    if (tabGroup_) tabGroup_->remove(*this);
    // Tabs may have left some window's actions (this one's own among them) as
    // the window's "win" group, which would keep the window alive.
    gtk_widget_insert_action_group(GTK_WIDGET(window_.gobj()), "win", nullptr);
    g_object_set_data(G_OBJECT(window_.gobj()), kControllerKey, nullptr);
    *self_ = nullptr;
    toolbar_.reset();
    quickOpen_.reset();
    find_.reset();
    openTargets_.reset();
    editing_.reset();
    if (fileWatcher_) fileWatcher_->stop();
    themesPopoverEscapeMonitor_.stop();
}

void DocumentWindowController::configureWindow() {
    tabbingSetup_ = takeWindowTabbingSetup(app::documentOpenFlags());

    ContentViewController::Dependencies preview;
    preview.mainLoop = dependencies_.mainLoop;
    preview.standardDefaults = dependencies_.defaults;
    preview.snapshotCache = dependencies_.snapshotCache;
    preview.clock = dependencies_.clock;
    split_ = std::make_unique<MainSplitViewController>(std::move(preview), dependencies_.defaults);
    // The quick-open palette lies over the whole content.
    quickOpen_ = std::make_unique<DocumentWindowQuickOpen>(*this);
    quickOpen_->contentOverlay().set_child(split_->view());
    window_.set_child(quickOpen_->contentOverlay());
    showFocusOnTab(quickOpen_->contentOverlay());
    concurrency::Clock& clock = dependencies_.clock ? *dependencies_.clock : dependencies_.mainLoop->clock();
    sidebar_ = std::make_unique<panels::DocumentSidebar>(clock, dependencies_.defaults);
    sidebar_->set_vexpand(true);
    sidebar_->setThemeDefaults(preview::suiteOrStandardDefaults());
    sidebar_->setOutlineWorker(dependencies_.mainLoop);
    split_->sidebarPane().append(*sidebar_);
    sidebar_->onSelectFile = [weak = WeakController(self_)](const std::filesystem::path& file) {
        auto* self = lockController(weak);
        if (self && self->split_->onSelectFile) self->split_->onSelectFile(file);
    };
    editing_ = std::make_unique<DocumentWindowEditing>(*this);
    installExportActions();
    inspector_ = std::make_unique<panels::InspectorViewController>();
    split_->inspectorPane().append(inspector_->view());
    find_ = std::make_unique<DocumentWindowFind>(*this);
    installOpenTargets();
    previewViewController().taskCheckboxToggled = [weak = WeakController(self_)](std::int64_t line, bool checked) {
        if (auto* self = lockController(weak)) self->toggleTaskCheckbox(line, checked);
    };
    wireNavigation();

    const auto size =
        restoredWindowSize(dependencies_.defaults.get(), kDocumentWindowAutosaveName, kDefaultDocumentWindowSize);
    window_.set_default_size(size.width, size.height);
    // GTK leaves a new window where the display server puts it, which
    // without a window manager's placement is the screen's top left corner.
    popups::placeWindow(window_, {size.width, size.height}, [this](popups::PixelSize frame) {
        const auto area = popups::monitorWorkArea(&window_);
        return area ? popups::centredOrigin(frame, *area) : popups::PixelPoint{};
    });

    // Closing hides first, so that the application decides when the window
    // goes (after unsaved changes were answered).
    window_.set_hide_on_close(true);
    window_.signal_close_request().connect(
        [this] {
            // The window of several tabs closes the selected one.
            if (tabGroup_ && tabGroup_->members().size() > 1) {
                if (auto* selected = tabGroup_->selected()) selected->requestClose();
                return true;
            }
            return !windowShouldClose();
        },
        false);
    window_.signal_hide().connect([this] { finishClose(); });
    g_object_set_data(G_OBJECT(window_.gobj()), kControllerKey, this);
    window_.property_title().signal_changed().connect([this] {
        if (tabGroup_) tabGroup_->titleDidChange(*this);
    });
    window_.property_fullscreened().signal_changed().connect([this] { applyWindowAppearance(); });
    // Full screen always stacks normally; leaving it floats again when set.
    window_.property_fullscreened().signal_changed().connect(
        [this] { applyAlwaysOnTopLevel(window_.is_fullscreen()); });
    applyAlwaysOnTopLevel(false);
    split_->sidebarPane().property_visible().signal_changed().connect([this] { syncSidebarToolbarItems(); });
    sidebar_->onModeChanged = [this](panels::SidebarMode) { syncSidebarToolbarItems(); };
    platform::watchGtkAppearance([weak = WeakController(self_)] {
        if (auto* self = lockController(weak)) self->applyWindowAppearance();
    });
    titleStack_.set_hhomogeneous(false);
    titleStack_.add(titlebarSlot_);
    window_.set_titlebar(titleStack_);
    backgroundStyle_ = Gtk::CssProvider::create();
    window_.get_style_context()->add_provider(backgroundStyle_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    applyWindowAppearance();
    dependencies_.application->add_window(window_);
}

bool DocumentWindowController::isDark() const { return platform::gtkAppearanceIsDark(); }

void DocumentWindowController::applyWindowAppearance() {
    const bool dark = isDark();
    const auto colors = preview::loadThemeColors(preview::suiteOrStandardDefaults().get());
    const auto background = windowBackgroundColor(colors, dark);
    backgroundStyle_->load_from_data(background ? "window.document-window { background-color: " +
                                                      cssColor(*background) + "; }"
                                                : std::string());
    fullscreenToolbarTheme_.apply(window_, windowBackgroundOverride(colors, dark));
    sidebar_->refreshRowColors(dark);
}

void DocumentWindowController::present() {
    if (wasPresented_) {
        bringToFront();
        return;
    }
    wasPresented_ = true;
    presentDocumentWindow(document_ ? document_->markdown() : std::string(),
                          document_ ? document_->fileURL() : std::nullopt);
    if (document_) {
        if (auto folder = document_->folderURL()) openProjectFolder(*folder);
    }
}

void DocumentWindowController::presentDocumentWindow(const std::string& markdown,
                                                     const std::optional<std::filesystem::path>& fileURL) {
    currentFileURL_ = fileURL;
    currentMarkdown_ = markdown;
    editing_->session().showDocument(markdown, fileURL);
    // A name need not be UTF-8; the title must be.
    window_.set_title(fileURL ? app::windowTitleOf(*fileURL)
                              : SV_L10N("Untitled", "Window title when no document is open"));
    if (fileURL) {
        // A saved picture of the page covers the window until the page has
        // painted, so the page is then built on a worker while the window
        // shows the picture.
        auto& snapshots = dependencies_.snapshotCache ? *dependencies_.snapshotCache
                                                      : preview::DocumentSnapshotCache::shared();
        const bool synchronous = !(pendingSnapshot && snapshots.holdsSnapshot(*fileURL));
        app::withLaunchSignpostInterval(app::launch_signpost::renderBeforeShow,
                                        [&] { renderDocument(markdown, fileURL, synchronous); });
    }
    if (!isToolbarAttached_) {
        isToolbarAttached_ = true;
        app::withLaunchSignpostInterval(app::launch_signpost::attachToolbar, [&] { attachToolbar(); });
    }
    if (pendingSnapshot) {
        auto prefetch = std::move(pendingSnapshot);
        pendingSnapshot.reset();
        previewViewController().showSnapshotOverlay(std::move(prefetch));
    }
    app::withLaunchSignpostInterval(app::launch_signpost::orderFront, [&] { orderFrontOnFirstShow(); });
    // GTK commits the first frame from its frame clock; there is no
    // transaction to flush, but the mark keeps the sequence comparable.
    app::withLaunchSignpostInterval(app::launch_signpost::commitFirstFrame, [] {});
    if (fileURL) {
        startFileWatcher(*fileURL);
        app::withLaunchSignpostInterval(app::launch_signpost::pumpWebKit, [&] { waitForFirstPaintDuringLaunch(); });
    }
    Glib::signal_idle().connect_once([weak = WeakController(self_), fileURL] {
        auto* self = lockController(weak);
        if (!self) return;
        app::withLaunchSignpostInterval(app::launch_signpost::postShow, [&] { self->finishPresentation(fileURL); });
        popups::WhatsNewPresenter::shared().documentWindowDidShow(self->window_);
    });
}

void DocumentWindowController::renderDocument(const std::string& markdown,
                                              const std::optional<std::filesystem::path>& fileURL,
                                              bool renderSynchronously) {
    std::optional<std::filesystem::path> base;
    if (fileURL) base = fileURL->parent_path();
    previewViewController().displayMarkdown(markdown, fileURL, base, renderSynchronously);
    const std::string title = fileURL ? app::windowTitleOf(*fileURL) : platform::localized("Untitled", "Document title");
    // The facts count every word of the text: the first show has them at
    // once, later texts get them from the worker pool, so that the page's
    // update never waits behind them. Only the newest computation shows.
    const std::uint64_t computation = ++inspectorComputation_;
    if (renderSynchronously) {
        sidebar_->update(markdown, title, fileURL, true);
        inspector_->update(panels::makeDocumentMetadata(fileURL, markdown));
        return;
    }
    // The outline's headings and the inspector's word count work on the
    // worker pool as well. While the preview is shown they wait until the
    // page shows the new text, so that the page's render has the workers and
    // the main loop to itself; a newer text replaces a waiting update.
    auto panels = [weak = WeakController(self_), computation, fileURL, markdown, title,
                   loop = dependencies_.mainLoop] {
        auto* self = lockController(weak);
        if (!self || self->inspectorComputation_ != computation) return;
        self->sidebar_->update(markdown, title, fileURL, false);
        asio::post(concurrency::workerExecutor(), [weak, computation, fileURL, markdown, loop] {
            panels::DocumentMetadata metadata;
            try {
                metadata = panels::makeDocumentMetadata(fileURL, markdown);
            } catch (const std::exception& error) {
                // Nothing may leave a worker thread; the inspector keeps what it shows.
                platform::Logger{platform::appSubsystem(), "document"}.error(
                    "Computing the inspector's facts failed: {}", error.what());
                return;
            }
            loop->post(concurrency::MainJob([weak, computation, metadata = std::move(metadata)] {
                auto* self = lockController(weak);
                if (self && self->inspectorComputation_ == computation) self->inspector_->update(metadata);
            }));
        });
    };
    if (!dependencies_.mainLoop) {
        panels();
        return;
    }
    pendingPanelsUpdate_ = std::move(panels);
    if (pendingPanelsFallback_) pendingPanelsFallback_->cancel();
    pendingPanelsFallback_.reset();
    if (isEditing()) {
        // The editor is what is shown; its preview's page waits for nothing.
        dependencies_.mainLoop->post(concurrency::MainJob(
            [weak = WeakController(self_)] {
                if (auto* self = lockController(weak)) self->runPendingPanelsUpdate();
            }));
        return;
    }
    // A page that never answers still leaves the panels current.
    auto& loop = *dependencies_.mainLoop;
    pendingPanelsFallback_ = concurrency::runAfter(loop.executor(), loop.clock(), kPanelsUpdateFallbackDelay,
                                                   [weak = WeakController(self_)] {
                                                       if (auto* self = lockController(weak))
                                                           self->runPendingPanelsUpdate();
                                                   });
}

void DocumentWindowController::runPendingPanelsUpdate() {
    if (pendingPanelsFallback_) pendingPanelsFallback_->cancel();
    pendingPanelsFallback_.reset();
    auto update = std::move(pendingPanelsUpdate_);
    pendingPanelsUpdate_ = nullptr;
    if (update) update();
}

void DocumentWindowController::waitForFirstPaintDuringLaunch() {
    const bool finished = dependencies_.hasFinishedLaunching && dependencies_.hasFinishedLaunching();
    FirstPaintWaitHooks hooks;
    hooks.hasPainted = [this]() -> std::optional<bool> { return previewViewController().hasPaintedFirstDocument(); };
    hooks.now = [clock = dependencies_.clock] { return clock ? clock->now() : std::chrono::steady_clock::now(); };
    hooks.runSlice = [](std::chrono::steady_clock::duration slice) {
        // A timer bounds the turn: iterating blocks until some source,
        // this one at the latest, was dispatched.
        const auto ms = std::max<long>(1, std::chrono::duration_cast<std::chrono::milliseconds>(slice).count());
        bool fired = false;
        const guint timer = g_timeout_add(guint(ms), [](gpointer data) {
            *static_cast<bool*>(data) = true;
            return G_SOURCE_REMOVE;
        }, &fired);
        g_main_context_iteration(nullptr, TRUE);
        if (!fired) g_source_remove(timer);
        return true;
    };
    auto& gate = dependencies_.firstPaintGate ? *dependencies_.firstPaintGate : processFirstPaintWaitGate();
    const auto start = hooks.now();
    const auto outcome = document::waitForFirstPaintDuringLaunch(finished, gate, hooks);
    firstPaintWaitRecord_ = FirstPaintWaitRecord{outcome, hooks.now() - start};
}

void DocumentWindowController::startFileWatcher(const std::filesystem::path& url) {
    if (fileWatcher_) fileWatcher_->stop();
    fileWatcher_ = std::make_unique<app::FileWatcher>(
        *dependencies_.mainLoop, url,
        [weak = WeakController(self_), url] {
            if (auto* self = lockController(weak)) self->fileDidChangeOnDisk(url);
        },
        dependencies_.clock);
    fileWatcher_->setOnProblem([weak = WeakController(self_), url](const std::string& message) {
        // Deferred: the watcher may be starting inside the window's own work.
        Glib::signal_idle().connect_once([weak, url, message] {
            auto* self = lockController(weak);
            // The window may have gone on to another file meanwhile.
            if (self && self->currentFileURL_ == url) self->reportFileWatchProblem(url, message);
        });
    });
    fileWatcher_->start();
    fileWatcher_->setOnRename([weak = WeakController(self_), url](const std::filesystem::path& newURL) {
        // Deferred: following the file replaces the watcher that calls this.
        Glib::signal_idle().connect_once([weak, url, newURL] {
            auto* self = lockController(weak);
            // The window may have gone on to another file meanwhile.
            if (!self || self->currentFileURL_ != url) return;
            self->followRenamedFile(newURL);
            // The old name leads nowhere now; a save under another name, which
            // also follows the new file, leaves the old one where it was.
            if (self->currentFileURL_ == url) return;
            if (auto* controller = self->documentController()) controller->forgetMovedRecentDocumentURL(url);
        });
    });
}

void DocumentWindowController::reportFileWatchProblem(const std::filesystem::path& url, const std::string& message) {
    // Every reload and atomic save starts the watch again, and fails again.
    if (!toldWatchProblems_.insert(app::standardizedFileURL(url)).second) return;
    presentAlert(message, Gtk::MessageType::WARNING, false);
}

void DocumentWindowController::updateInspectorForMovedFile(const std::filesystem::path& url) {
    // The editor's text may be ahead of the last computation; its counts
    // come with the next live refresh.
    ++inspectorComputation_;
    if (isEditing()) {
        auto metadata = inspector_->metadata();
        metadata.fileName = url.filename().string();
        metadata.fileURL = url;
        inspector_->update(metadata);
    } else if (currentMarkdown_) {
        inspector_->update(panels::makeDocumentMetadata(url, *currentMarkdown_));
    }
}

void DocumentWindowController::toggleTaskCheckbox(std::int64_t line, bool checked) {
    auto& session = editing_->session();
    // The line counts in the text of the clicked page: while a newer text is
    // on its way to the page (a reload, another file) it may name another box.
    auto& page = previewViewController().webView();
    const bool pageShowsText = currentMarkdown_ && page.isShowing(*currentMarkdown_, page.currentAssetBase());
    if (!isEditing() && !session.needsUnsavedChangesCheck() && pageShowsText && currentFileURL_) {
        auto toggled = render::settingTaskCheckbox(*currentMarkdown_, line, checked);
        if (toggled && *toggled != *currentMarkdown_) {
            // Written only over the text the window shows: a file changed
            // elsewhere (its reload is on the way), removed or unreadable
            // is left alone.
            const auto disk = diskState(currentFileURL_, currentMarkdown_);
            if (disk.kind == EditorDiskState::Kind::unchanged &&
                writeMarkdown(*currentFileURL_, *toggled, disk.hasByteOrderMark)) {
                currentMarkdown_ = std::move(*toggled);
                if (document_) document_->replaceContents(*currentMarkdown_, *currentFileURL_);
                session.showDocument(currentMarkdown_, currentFileURL_);
                renderDocument(*currentMarkdown_, currentFileURL_, false);
                return;
            }
        }
    }
    rerenderCurrentMarkdown();
}

void DocumentWindowController::rerenderCurrentMarkdown() {
    if (!currentMarkdown_ || !currentFileURL_) return;
    renderDocument(*currentMarkdown_, currentFileURL_, false);
}

void DocumentWindowController::fileDidChangeOnDisk(const std::filesystem::path& url) {
    if (currentFileURL_ != url || hasUnsavedEditorChanges() || isEditorCommitInFlight()) return;
    // A failed reload keeps the text shown.
    loadDocumentText(url, true);
}

void DocumentWindowController::applyLoadedMarkdown(const std::string& markdown, const std::filesystem::path& url) {
    if (!currentFileURL_ || app::standardizedFileURL(*currentFileURL_) != app::standardizedFileURL(url)) return;
    currentMarkdown_ = markdown;
    updateOpenInLLMItem();
    if (document_) document_->replaceContents(markdown, url);
    // An open editor keeps its text; the session's disk check handles the
    // change when that text is saved.
    if (!isEditing()) editing_->session().showDocument(markdown, url);
    renderDocument(markdown, url, false);
    if (pendingEditModeURL_ && *pendingEditModeURL_ == app::standardizedFileURL(url)) {
        pendingEditModeURL_.reset();
        enterEditMode(false);
    }
}

bool DocumentWindowController::hasUnsavedEditorChanges() const { return editing_->session().hasUnsavedEditorChanges(); }

bool DocumentWindowController::isEditorCommitInFlight() const { return editing_->session().isEditorCommitInFlight(); }

bool DocumentWindowController::isEditing() const { return split_->isEditing(); }

void DocumentWindowController::enterEditMode(bool autofocus) { editing_->session().enterEditMode(autofocus); }

void DocumentWindowController::confirmUnsavedChanges(std::function<void(bool proceed)> completion) {
    auto& session = editing_->session();
    session.confirmUnsavedChanges([weak = WeakController(self_), completion = std::move(completion)](bool proceed) {
        auto* self = lockController(weak);
        if (!self) {
            if (completion) completion(proceed);
            return;
        }
        self->editing_->session().finishUnsavedChangesCheck(proceed, false, [&](bool ok) {
            if (completion) completion(ok);
        });
    });
}

void DocumentWindowController::openProjectFolder(const std::filesystem::path& folder) {
    const auto standardized = app::standardizedFileURL(folder);
    projectFolder_ = standardized;
    sidebar_->setProjectFolder(standardized);
    // The preview may load pictures from anywhere in the project, not only
    // beside the document.
    previewViewController().webView().assetScheme().setProjectFolder(standardized);
    if (!currentFileURL_) window_.set_title(app::windowTitleOf(standardized));
    // The folder is shown where it is: in the navigator.
    sidebar_->setMode(panels::SidebarMode::files);
    split_->expandSidebar();
    bringToFront();
    syncSidebarToolbarItems();
}

bool DocumentWindowController::windowShouldClose() {
    if (!editing_->session().needsUnsavedChangesCheck()) return true;
    // Asked once; the answer closes the window again when it may go.
    if (!isAskingBeforeClose_) {
        isAskingBeforeClose_ = true;
        confirmUnsavedChanges([weak = WeakController(self_)](bool proceed) {
            auto* self = lockController(weak);
            if (!self) return;
            self->isAskingBeforeClose_ = false;
            if (proceed) self->requestClose();
        });
    }
    return false;
}

void DocumentWindowController::windowWillClose() {
    fullscreenToolbarTheme_.restore();
    if (fileWatcher_) {
        fileWatcher_->stop();
        fileWatcher_.reset();
    }
    themesPopoverEscapeMonitor_.stop();
    // GTK keeps the default size at the unmaximised size the user gave the
    // window; the widget's own size would lack the frame it draws itself.
    int width = 0, height = 0;
    window_.get_default_size(width, height);
    saveWindowSize(dependencies_.defaults.get(), kDocumentWindowAutosaveName, {width, height});
    split_->saveState();
}

void DocumentWindowController::installOpenTargets() {
    DocumentWindowOpenTargets::Dependencies targets;
    targets.catalog = dependencies_.openTargetCatalog;
    if (!targets.catalog)
        targets.catalog = std::make_shared<settings::DesktopOpenTargetCatalog>(
            settings::DesktopOpenTargetCatalog::Dependencies{dependencies_.defaults});
    targets.system = dependencies_.handoffSystem;
    if (!targets.system) {
        targets.system = std::make_shared<GioHandoffSystem>([weak = WeakController(self_)] {
            if (auto* self = lockController(weak)) gtk_widget_error_bell(GTK_WIDGET(self->presentingWindow().gobj()));
        });
    }
    targets.clock = dependencies_.clock ? dependencies_.clock : &dependencies_.mainLoop->clock();
    targets.postToMain = [](std::function<void()> step) { Glib::signal_idle().connect_once(std::move(step)); };
    targets.windowToken = std::weak_ptr<void>(self_);
    openTargets_ = std::make_unique<DocumentWindowOpenTargets>(*this, std::move(targets));
    sidebar_->insert_action_group(DocumentWindowOpenTargets::kExternalEditorActionPrefix, openTargets_->actionGroup());

    auto& navigator = sidebar_->navigator();
    const WeakController weak(self_);
    navigator.fileMenuExtras = [weak](const std::filesystem::path& file) -> Glib::RefPtr<Gio::MenuModel> {
        auto* self = lockController(weak);
        if (!self) return {};
        return self->openTargets_->makeExternalEditorMenu(file);
    };
    navigator.onOpenInNewTab = [weak](const std::filesystem::path& file) {
        auto* self = lockController(weak);
        if (!self) return;
        app::documentOpenFlags().nextDocumentOpensInNewTab = true;
        self->openLinkedMarkdownDocument(fileURLString(file),
                                         [] { app::documentOpenFlags().nextDocumentOpensInNewTab = false; });
    };
    navigator.onOpenInNewWindow = [weak](const std::filesystem::path& file) {
        auto* self = lockController(weak);
        if (!self) return;
        app::documentOpenFlags().nextDocumentOpensInNewWindow = true;
        self->openLinkedMarkdownDocument(fileURLString(file),
                                         [] { app::documentOpenFlags().nextDocumentOpensInNewWindow = false; });
    };
}

void DocumentWindowController::updateOpenWithItem() {
    if (openTargets_) openTargets_->updateOpenWithItem();
}

void DocumentWindowController::updateOpenInLLMItem() {
    if (openTargets_) openTargets_->updateOpenInLLMItem();
}

void DocumentWindowController::updateOpenActionsItem() {
    if (openTargets_) openTargets_->updateOpenActionsItem();
}

void DocumentWindowController::updateOpenTargetItems() {
    if (openTargets_) openTargets_->updateAllItems();
}

bool DocumentWindowController::isKeyWindow() const {
    if (tabGroup_) return tabGroup_->selected() == this && tabGroup_->window().is_active();
    return window_.is_active();
}

Gtk::Window& DocumentWindowController::presentingWindow() {
    if (tabGroup_) return tabGroup_->window();
    return window_;
}

void DocumentWindowController::finishClose() {
    windowWillClose();
    Glib::signal_idle().connect_once([weak = WeakController(self_)] {
        if (auto* self = lockController(weak); self && self->dependencies_.closed) self->dependencies_.closed(self);
    });
}

void DocumentWindowController::requestClose() {
    if (!tabGroup_ || tabGroup_->members().size() < 2) {
        window_.close();
        return;
    }
    if (!windowShouldClose()) return;
    // Out of the tabs first: the window of the tabs may be this one's, and
    // goes on showing the others.
    auto group = tabGroup_;
    group->remove(*this);
    if (window_.get_visible())
        window_.hide();
    else
        finishClose();
}

void DocumentWindowController::bringToFront() {
    if (!tabGroup_) {
        window_.present();
        return;
    }
    auto group = tabGroup_;
    group->select(*this);
    group->window().present();
}

DocumentWindowController* DocumentWindowController::tabJoinTarget() const {
    for (Gtk::Window* window : dependencies_.application->get_windows()) {
        if (!window || window == &window_ || !window->get_visible()) continue;
        auto* controller = static_cast<DocumentWindowController*>(g_object_get_data(G_OBJECT(window->gobj()), kControllerKey));
        if (controller && controller->tabbingSetup_.tabbingAllowed) return controller;
    }
    return nullptr;
}

void DocumentWindowController::orderFrontOnFirstShow() {
    auto* target = window_.get_visible() || tabGroup_ ? nullptr : tabJoinTarget();
    TabJoinInputs inputs;
    inputs.windowIsVisible = window_.get_visible() || tabGroup_;
    inputs.setup = tabbingSetup_;
    inputs.hasMatchingVisibleWindow = target != nullptr;
    inputs.opensDocumentsInTabs =
        dependencies_.defaults && dependencies_.defaults->boolValue(kOpensDocumentsInTabsKey).value_or(false);
    inputs.targetIsFullScreen = target && target->window_.is_fullscreen();
    if (!target || !shouldJoinTabGroup(inputs)) {
        window_.present();
        return;
    }
    auto group = target->tabGroup_;
    if (!group) {
        group = std::make_shared<DocumentTabGroup>(*target);
        target->tabGroup_ = group;
    }
    tabGroup_ = group;
    group->add(*this);
    group->window().present();
}

}  // namespace sorvane::document
