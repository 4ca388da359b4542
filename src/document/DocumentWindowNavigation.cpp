// A document window showing other files: navigation and history, reads on the
// worker pool, rename following, linked documents, the window's Open dialog,
// and the default Markdown application.
#include "document/DocumentWindowController.h"

#include "document/DocumentWindowEditing.h"
#include "document/DocumentWindowQuickOpen.h"

#include "app/core/FileUrls.h"
#include "app/core/WorkerDocumentReader.h"
#include "app/launch/DocumentOpenFlags.h"
#include "app/launch/MarkdownDocumentController.h"
#include "platform/l10n/Localization.h"
#include "app/core/WindowTitles.h"
#include "preview/interaction/LinkedDocumentOpener.h"

#include <giomm/simpleaction.h>
#include <glibmm/main.h>

namespace sorvane::document {

namespace {

constexpr std::string_view kOpensMarkdownLinksInNewWindowsKey = "Sorvane.opensMarkdownLinksInNewWindows";

using WeakController = std::weak_ptr<DocumentWindowController*>;

DocumentWindowController* lockController(const WeakController& weak) {
    auto strong = weak.lock();
    return strong ? *strong : nullptr;
}

app::DocumentReader& sharedWorkerReader() {
    // Keeps no state; lives as long as the process so that late completions
    // never meet a destroyed reader.
    static auto* reader = new app::WorkerDocumentReader();
    return *reader;
}

// How links of this window's preview open documents of their own.
class WindowLinkedDocumentOpener final : public preview::interaction::LinkedDocumentOpener {
public:
    explicit WindowLinkedDocumentOpener(WeakController controller) : controller_(std::move(controller)) {}

    void openLinkedMarkdownDocument(const std::string& fileURL, std::function<void()> completion) override {
        if (auto* controller = lockController(controller_)) {
            controller->openLinkedMarkdownDocument(fileURL, std::move(completion));
        } else if (completion) {
            completion();
        }
    }

    void setOpensNextWindowSeparately(bool separately) override {
        app::documentOpenFlags().nextDocumentOpensInNewWindow = separately;
    }

private:
    WeakController controller_;
};

// GTK tries the commands bound to a key in the order they were bound, and
// binding again moves a command last. Every window binds its keys again, so
// application commands on the same key (the library window's Ctrl+O) are
// moved behind the window's: the key acts on the window that has it.
void bindWindowAccelerator(Gtk::Application& application, const char* action, const char* accelerator) {
    application.set_accels_for_action(action, {accelerator});
    for (const auto& other : application.get_actions_for_accel(accelerator)) {
        if (other.rfind("app.", 0) == 0) application.set_accels_for_action(other, application.get_accels_for_action(other));
    }
}

}  // namespace

void DocumentWindowController::wireNavigation() {
    const WeakController weak(self_);
    split_->onSelectFile = [weak](const std::filesystem::path& file) {
        if (auto* self = lockController(weak)) self->navigate(FileURLTarget{file, std::nullopt}, NavigationIntent::normal);
    };
    split_->onOpenMarkdownLink = [weak](const std::string& fileURL) {
        auto* self = lockController(weak);
        if (!self) return;
        const bool separately = self->dependencies_.defaults &&
                                self->dependencies_.defaults->boolValue(kOpensMarkdownLinksInNewWindowsKey).value_or(false);
        if (separately) {
            app::documentOpenFlags().nextDocumentOpensInNewWindow = true;
            self->openLinkedMarkdownDocument(fileURL,
                                             [] { app::documentOpenFlags().nextDocumentOpensInNewWindow = false; });
        } else if (auto target = fileURLTarget(fileURL)) {
            self->navigate(*target, NavigationIntent::normal);
        }
    };
    sidebar_->onSelectHeading = [weak](std::int64_t id, std::int64_t sourceLine) {
        if (auto* self = lockController(weak)) self->split_->selectHeading(id, sourceLine);
    };
    previewViewController().activeHeadingDidChange = [weak](std::optional<int> id) {
        if (auto* self = lockController(weak)) self->sidebar_->selectHeading(id);
    };
    previewViewController().contentDidShow = [weak] {
        if (auto* self = lockController(weak)) self->runPendingPanelsUpdate();
    };
    preview::interaction::LinkedDocumentOpener::install(GTK_WINDOW(window_.gobj()),
                                                        std::make_shared<WindowLinkedDocumentOpener>(weak));
    installWindowActions();
}

void DocumentWindowController::installWindowActions() {
    const WeakController weak(self_);
    auto open = Gio::SimpleAction::create("open");
    open->signal_activate().connect([weak](const Glib::VariantBase&) {
        if (auto* self = lockController(weak)) self->openDocument();
    });
    window_.add_action(open);
    auto newTab = Gio::SimpleAction::create("new-tab");
    newTab->signal_activate().connect([weak](const Glib::VariantBase&) {
        if (auto* self = lockController(weak)) self->newDocumentTab();
    });
    window_.add_action(newTab);
    bindWindowAccelerator(*dependencies_.application, "win.open", "<Primary>o");
    bindWindowAccelerator(*dependencies_.application, "win.new-tab", "<Primary>t");
}

app::MarkdownDocumentController* DocumentWindowController::documentController() const {
    return dependencies_.documentController ? dependencies_.documentController() : nullptr;
}

void DocumentWindowController::noteRecentDocument(const std::filesystem::path& url) {
    if (dependencies_.noteRecentDocument) {
        dependencies_.noteRecentDocument(url);
    } else if (auto* controller = documentController()) {
        controller->noteNewRecentDocumentURL(url);
    }
}

void DocumentWindowController::finishPresentation(const std::optional<std::filesystem::path>& fileURL) {
    updateEditButton();
    // A folder document hands its folder to the project navigator; it shows
    // no file.
    if (!fileURL || (document_ && document_->folderURL())) return;
    noteRecentDocument(*fileURL);
    offerAsDefaultMarkdownApplicationIfNeeded();
}

void DocumentWindowController::offerAsDefaultMarkdownApplicationIfNeeded() {
    if (!dependencies_.defaults) return;
    auto& registry = dependencies_.markdownHandlers ? *dependencies_.markdownHandlers : gioMarkdownHandlerRegistry();
    document::offerAsDefaultMarkdownApplicationIfNeeded(*dependencies_.defaults, registry);
}

// ---- Switching documents ---------------------------------------------------

void DocumentWindowController::navigate(const FileURLTarget& target, NavigationIntent intent) {
    quickOpen_->dropPendingOpen();
    const bool resumeEditing = isEditing() || pendingEditModeURL_.has_value();
    if (!isEditing() && !hasUnsavedEditorChanges() && !isEditorCommitInFlight()) {
        displayDocument(target.file, resumeEditing, intent, target.fragment, std::nullopt);
        return;
    }
    confirmUnsavedChanges([weak = WeakController(self_), target, resumeEditing, intent](bool proceed) {
        auto* self = lockController(weak);
        if (self && proceed) self->displayDocument(target.file, resumeEditing, intent, target.fragment, std::nullopt);
    });
}

void DocumentWindowController::displayDocument(const std::filesystem::path& url, bool resumeEditing,
                                               NavigationIntent intent, std::optional<std::string> fragment,
                                               std::optional<std::string> preloadedText) {
    // Every request supersedes a read still running for an earlier one.
    const std::uint64_t generation = ++navigationGeneration_;
    if (app::urlIsDirectory(url)) {
        pendingEditModeURL_.reset();
        openProjectFolder(url);
        return;
    }
    if (currentFileURL_ && app::standardizedFileURL(*currentFileURL_) == app::standardizedFileURL(url)) {
        if (fragment) {
            previewViewController().scrolling().documentYForFragment(
                *fragment, [weak = WeakController(self_)](std::optional<double> y) {
                    if (auto* self = lockController(weak)) self->previewViewController().scrollToDocumentPosition(y);
                });
        }
        return;
    }
    if (preloadedText) {
        showReadDocument(url, *preloadedText, resumeEditing, intent, fragment);
        return;
    }
    // The window keeps its document until the new text is there, so that a
    // file that cannot be read leaves title, text and history as they were.
    auto& reader = dependencies_.documentReader ? *dependencies_.documentReader : sharedWorkerReader();
    reader.read(url, [weak = WeakController(self_), url, generation, resumeEditing, intent,
                      fragment](app::DocumentReadResult result) {
        auto* self = lockController(weak);
        if (!self) return;
        if (auto* error = std::get_if<app::MarkdownDocumentError>(&result)) {
            self->reportLoadFailure(*error, url, false);
            return;
        }
        if (generation != self->navigationGeneration_) return;
        // The editor was opened, or text typed, while the file was read: the
        // switch asks about it first, as a switch begun in the editor does.
        if (self->isEditing() || self->hasUnsavedEditorChanges() || self->isEditorCommitInFlight()) {
            self->navigate(FileURLTarget{url, fragment}, intent);
            return;
        }
        auto& document = std::get<std::unique_ptr<app::MarkdownDocument>>(result);
        // A folder put in the file's place meanwhile.
        if (document->folderURL()) {
            self->openProjectFolder(*document->folderURL());
            return;
        }
        self->showReadDocument(url, document->markdown(), resumeEditing, intent, fragment);
    });
}

void DocumentWindowController::showReadDocument(const std::filesystem::path& url, const std::string& markdown,
                                                bool resumeEditing, NavigationIntent intent,
                                                const std::optional<std::string>& fragment) {
    const double leftAt = currentFileURL_ ? previewViewController().scrolling().currentScrollMetrics().offset : 0;
    const auto restore = history_.recordNavigation(currentFileURL_, leftAt, url, intent);
    updateNavigationItem();

    currentFileURL_ = url;
    currentMarkdown_.reset();
    pendingEditModeURL_ = resumeEditing ? std::optional(app::standardizedFileURL(url)) : std::nullopt;
    if (document_) document_->setFileURL(url);
    window_.set_title(app::windowTitleOf(url));

    bringToFront();
    noteRecentDocument(url);
    updateOpenTargetItems();
    updateEditButton();

    if (restore) {
        split_->setPendingNavigationTarget(NavigationScrollTarget::position(*restore));
    } else if (fragment) {
        split_->setPendingNavigationTarget(NavigationScrollTarget::anchor(*fragment));
    } else {
        split_->setPendingNavigationTarget(std::nullopt);
    }
    // The text is here already, so the page goes from the old text straight
    // to the new one; an emptied page in between would only flash.
    applyLoadedMarkdown(markdown, url);
    // The watcher moves on the next turn, after the page's render has gone to
    // the worker pool: letting go of the old watch waits for the kernel
    // (often milliseconds), which then passes beside the render, not before.
    // A file shown meanwhile (another one, or this one renamed) has its own.
    auto watch = [weak = WeakController(self_), url] {
        auto* self = lockController(weak);
        if (!self || self->currentFileURL_ != url) return;
        self->startFileWatcher(url);
        self->offerAsDefaultMarkdownApplicationIfNeeded();
    };
    if (dependencies_.mainLoop) {
        dependencies_.mainLoop->post(concurrency::MainJob(std::move(watch)));
    } else {
        watch();
    }
}

void DocumentWindowController::loadDocumentText(const std::filesystem::path& url, bool quietly) {
    auto& reader = dependencies_.documentReader ? *dependencies_.documentReader : sharedWorkerReader();
    const std::uint64_t generation = ++diskReadGeneration_;
    reader.read(url, [weak = WeakController(self_), url, generation, quietly](app::DocumentReadResult result) {
        auto* self = lockController(weak);
        if (!self) return;
        if (auto* error = std::get_if<app::MarkdownDocumentError>(&result)) {
            self->reportLoadFailure(*error, url, quietly);
            return;
        }
        auto& document = std::get<std::unique_ptr<app::MarkdownDocument>>(result);
        // A folder put in the file's place is no new text; a read overtaken
        // by a later one is dropped.
        if (document->folderURL() || generation != self->diskReadGeneration_) return;
        // Text typed, or a save begun, while the file was read wins over it:
        // its save meets the other program's text in the disk check.
        if (self->hasUnsavedEditorChanges() || self->isEditorCommitInFlight()) return;
        if (!self->currentFileURL_ ||
            app::standardizedFileURL(*self->currentFileURL_) != app::standardizedFileURL(url))
            return;
        self->applyLoadedMarkdown(document->markdown(), url);
        if (quietly && self->dependencies_.reloadedFromDisk) self->dependencies_.reloadedFromDisk(url);
    });
}

void DocumentWindowController::reportLoadFailure(const app::MarkdownDocumentError& error,
                                                 const std::filesystem::path& url, bool quietly) {
    if (pendingEditModeURL_ && *pendingEditModeURL_ == app::standardizedFileURL(url)) {
        pendingEditModeURL_.reset();
        editing_->removeFormattingBar();
        updateEditButton();
    }
    if (!quietly) presentErrorAlert(error.message());
}

void DocumentWindowController::presentErrorAlert(const std::string& message) {
    presentAlert(message, Gtk::MessageType::ERROR, true);
}

void DocumentWindowController::presentAlert(const std::string& message, Gtk::MessageType type, bool modal) {
    auto alert = std::make_unique<Gtk::MessageDialog>(presentingWindow(), message, false, type, Gtk::ButtonsType::OK,
                                                      modal);
    auto* shown = alert.get();
    alerts_.push_back(std::move(alert));
    shown->signal_response().connect([weak = WeakController(self_), shown](int) {
        shown->hide();
        // Released on a later turn: the dialog is still inside its signal.
        Glib::signal_idle().connect_once([weak, shown] {
            auto* self = lockController(weak);
            if (!self) return;
            self->alerts_.remove_if([shown](const auto& alert) { return alert.get() == shown; });
        });
    });
    shown->present();
}

void DocumentWindowController::followRenamedFile(const std::filesystem::path& url) {
    if (currentFileURL_ && app::standardizedFileURL(*currentFileURL_) == app::standardizedFileURL(url)) return;
    const auto old = currentFileURL_;
    currentFileURL_ = url;
    if (document_) document_->setFileURL(url);
    window_.set_title(app::windowTitleOf(url));
    noteRecentDocument(url);
    updateOpenWithItem();
    updateOpenActionsItem();
    startFileWatcher(url);
    editing_->session().documentMoved(url);
    // Going back to the file later must find it under its new name.
    if (old) history_.followRename(*old, url);
    if (!currentMarkdown_) {
        loadDocumentText(url, true);
    } else {
        split_->updateDocumentURL(url);
        updateInspectorForMovedFile(url);
    }
    if (isEditing()) editing_->session().refreshLiveMetadataFromEditor();
}

// ---- Other documents -------------------------------------------------------

void DocumentWindowController::openLinkedMarkdownDocument(const std::string& fileURL,
                                                          std::function<void()> completion) {
    auto* controller = documentController();
    const auto target = fileURLTarget(fileURL);
    if (!controller || !target) {
        if (completion) completion();
        return;
    }
    controller->openDocumentWithContentsOfURL(
        target->file, true,
        [weak = WeakController(self_), controller, completion = std::move(completion), fragment = target->fragment](
            std::shared_ptr<app::MarkdownDocument> document, bool, std::optional<app::MarkdownDocumentError> error) {
            if (completion) completion();
            if (fragment && document) {
                for (const auto& entry : controller->documents()) {
                    if (entry.document != document || entry.windows.empty()) continue;
                    // The window that shows the document scrolls, whichever
                    // window's link was followed.
                    if (auto* window = dynamic_cast<DocumentWindowController*>(entry.windows.front().get()))
                        window->split_->scrollPreviewToAnchor(*fragment);
                    break;
                }
            }
            auto* self = lockController(weak);
            if (self && error) self->presentErrorAlert(error->message());
        });
}

void DocumentWindowController::presentOpenPanel(bool asTab) {
    if (!dependencies_.makeOpenPanel) return;
    openPanel_ = dependencies_.makeOpenPanel(presentingWindow());
    if (!openPanel_) return;
    app::OpenPanelConfiguration configuration;
    configuration.allowsMultipleSelection = false;
    configuration.canChooseDirectories = true;
    configuration.canChooseFiles = true;
    configuration.message = SV_L10N("Choose a Markdown file or folder", "Open panel prompt");
    configuration.allowedExtensions = app::MarkdownDocumentController::openPanelExtensions();
    openPanel_->configure(configuration);
    openPanel_->begin([weak = WeakController(self_), asTab](app::OpenPanelResponse response,
                                                            std::vector<std::filesystem::path> urls) {
        auto* self = lockController(weak);
        if (!self || response != app::OpenPanelResponse::ok || urls.empty()) return;
        const auto& url = urls.front();
        if (app::urlIsDirectory(url)) {
            self->openProjectFolder(url);
            return;
        }
        std::function<void()> completion;
        if (asTab) {
            app::documentOpenFlags().nextDocumentOpensInNewTab = true;
            completion = [] { app::documentOpenFlags().nextDocumentOpensInNewTab = false; };
        }
        self->openLinkedMarkdownDocument(fileURLString(url), std::move(completion));
    });
}

void DocumentWindowController::newDocumentTab() {
    auto* controller = documentController();
    if (!controller || !dependencies_.makeOpenPanel) {
        presentOpenPanel(true);
        return;
    }
    openPanel_ = dependencies_.makeOpenPanel(presentingWindow());
    if (!openPanel_) return;
    controller->nextOpenPanelOpensTab = true;
    controller->openDocument(*openPanel_, [weak = WeakController(self_)](const std::filesystem::path&,
                                                                         const app::MarkdownDocumentError& error) {
        if (auto* self = lockController(weak)) self->presentErrorAlert(error.message());
    });
}

}  // namespace sorvane::document
