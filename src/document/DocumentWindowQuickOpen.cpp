#include "document/DocumentWindowQuickOpen.h"

#include "document/DocumentWindowController.h"
#include "document/DocumentWindowEditing.h"

#include "app/core/WorkerDocumentReader.h"
#include "app/launch/DocumentOpenFlags.h"
#include "app/launch/MarkdownDocumentController.h"
#include "document/core/FileURLFragment.h"
#include "panels/core/FileSearchResults.h"
#include "platform/l10n/Localization.h"

#include <glibmm/main.h>
#include <gtkmm/window.h>

#include <set>

namespace sorvane::document {

namespace {

namespace fs = std::filesystem;
using WeakQuickOpen = std::weak_ptr<DocumentWindowQuickOpen*>;

DocumentWindowQuickOpen* lockQuickOpen(const WeakQuickOpen& weak) {
    auto strong = weak.lock();
    return strong ? *strong : nullptr;
}

app::DocumentReader& sharedWorkerReader() {
    // Keeps no state; lives as long as the process so that late completions
    // never meet a destroyed reader.
    static auto* reader = new app::WorkerDocumentReader();
    return *reader;
}

// Opens `url` in a new tab or window: the one-shot switch is set for the
// window the open makes, and cleared once the open ended, whether it made a
// window, found one open already or failed.
void openWithSwitch(DocumentWindowController& window, const fs::path& url, bool app::DocumentOpenFlags::*flag) {
    app::documentOpenFlags().*flag = true;
    window.openLinkedMarkdownDocument(fileURLString(url), [flag] { app::documentOpenFlags().*flag = false; });
}

}  // namespace

DocumentWindowQuickOpen::DocumentWindowQuickOpen(DocumentWindowController& window)
    : window_(window), self_(std::make_shared<DocumentWindowQuickOpen*>(this)) {}

DocumentWindowQuickOpen::~DocumentWindowQuickOpen() {
    *self_ = nullptr;
    recentsCleared_.disconnect();
    watchers_.reset();
    // The palette's widgets go before the model they read.
    palette_.reset();
    model_.reset();
}

bool DocumentWindowQuickOpen::hasAttachedSheet() const {
    // A tab's dialogs belong to the window that shows it.
    auto* parent = window_.presentingWindow().gobj();
    GListModel* toplevels = gtk_window_get_toplevels();
    const guint count = g_list_model_get_n_items(toplevels);
    for (guint i = 0; i < count; ++i) {
        auto* toplevel = GTK_WINDOW(g_list_model_get_item(toplevels, i));
        const bool attached = gtk_window_get_transient_for(toplevel) == GTK_WINDOW(parent) &&
                              gtk_window_get_modal(toplevel) && gtk_widget_get_visible(GTK_WIDGET(toplevel));
        g_object_unref(toplevel);
        if (attached) return true;
    }
    return false;
}

void DocumentWindowQuickOpen::searchForDocument() {
    if (hasAttachedSheet()) {
        window_.presentingWindow().error_bell();
        return;
    }
    // A window never has two palettes.
    if (model_ && model_->isPresented()) {
        // A tab's own window is hidden: the window that shows the tab comes forward.
        window_.presentingWindow().present();
        palette_->queryField().grab_focus();
        return;
    }
    // A palette dismissed a moment ago may still wait for its release.
    watchers_.reset();
    palette_.reset();
    model_.reset();

    ++paletteGeneration_;
    const WeakQuickOpen weak(self_);
    auto& main = *window_.dependencies_.mainLoop;
    model_ = std::make_unique<panels::PaletteModel>(main, window_.sidebar().pendingFolderURL(),
                                                    panels::ProjectFileIndex::shared());
    model_->onOpen = [weak](const fs::path& url, panels::OpenTarget target) {
        if (auto* self = lockQuickOpen(weak)) self->openFileSearchResult(url, target);
    };
    model_->onRequestOpenFolder = [weak] {
        if (auto* self = lockQuickOpen(weak)) self->window_.presentOpenPanel(false);
    };
    model_->onDismiss = [weak] {
        if (auto* self = lockQuickOpen(weak)) self->retirePalette();
    };
    palette_ = std::make_unique<panels::FileSearchPalette>(*model_, *window_.dependencies_.defaults);
    // The palette redraws on every change; the watched folders follow the
    // rows after it.
    auto show = std::move(model_->onChange);
    model_->onChange = [weak, show = std::move(show)] {
        if (show) show();
        if (auto* self = lockQuickOpen(weak)) self->watchListedFolders();
    };
    auto& clock = window_.dependencies_.clock ? *window_.dependencies_.clock : main.clock();
    watchedRevision_.reset();
    watchers_ = std::make_unique<panels::ProjectWatchers>(clock, [weak] {
        // On a later turn: the new rows may stop the watcher reporting now.
        Glib::signal_idle().connect_once([weak] {
            auto* self = lockQuickOpen(weak);
            if (self && self->model_) self->model_->filesChanged(self->recentDocuments());
        });
    });

    const std::vector<fs::path> recent = recentDocuments();
    if (auto* controller = window_.documentController()) {
        recentsCleared_ = controller->recentDocumentsDidClear().connect([weak](app::MarkdownDocumentController&) {
            auto* self = lockQuickOpen(weak);
            if (self && self->model_) self->model_->recentDocumentsCleared();
        });
    }
    palette_->present(overlay_, recent);
}

std::vector<fs::path> DocumentWindowQuickOpen::recentDocuments() const {
    auto* controller = window_.documentController();
    return controller ? controller->recentDocuments().recentDocumentURLs() : std::vector<fs::path>{};
}

void DocumentWindowQuickOpen::watchListedFolders() {
    if (!watchers_ || !model_ || !model_->isPresented() || watchedRevision_ == model_->rowsRevision()) return;
    watchedRevision_ = model_->rowsRevision();
    const auto folders = model_->listedFolders();
    watchers_->sync(std::set<fs::path>(folders.begin(), folders.end()));
}

void DocumentWindowQuickOpen::retirePalette() {
    recentsCleared_.disconnect();
    watchers_.reset();
    if (palette_) palette_->close();
    // The dismissal runs inside the palette's own handlers: both are
    // released on a later turn, unless a new palette replaced them first.
    Glib::signal_idle().connect_once([weak = WeakQuickOpen(self_), generation = paletteGeneration_] {
        auto* self = lockQuickOpen(weak);
        if (!self || self->paletteGeneration_ != generation) return;
        self->palette_.reset();
        self->model_.reset();
    });
}

void DocumentWindowQuickOpen::openFileSearchResult(const fs::path& url, panels::OpenTarget target) {
    switch (target) {
    case panels::OpenTarget::newTab:
        openWithSwitch(window_, url, &app::DocumentOpenFlags::nextDocumentOpensInNewTab);
        return;
    case panels::OpenTarget::newWindow:
        openWithSwitch(window_, url, &app::DocumentOpenFlags::nextDocumentOpensInNewWindow);
        return;
    case panels::OpenTarget::currentTab:
        openInCurrentTab(url, std::nullopt);
        return;
    }
}

void DocumentWindowQuickOpen::openInCurrentTab(const fs::path& url, std::optional<bool> bringsEditorBack) {
    const auto& current = window_.currentFileURL();
    if (current && panels::FileSearchResults::fileKey(*current) == panels::FileSearchResults::fileKey(url)) return;
    const std::uint64_t request = ++lastRequest_;
    searchOpenRequestID_ = request;
    // A file picked before in the sidebar, a link or the history and still
    // being read is not shown over this choice.
    ++window_.navigationGeneration_;
    // A request started over after the editor came back keeps the first
    // answer, so that the editor the user had open is not forgotten.
    const bool bringBack =
        bringsEditorBack.value_or(window_.isEditing() || window_.pendingEditModeURL_.has_value());
    if (!window_.isEditing() && !window_.hasUnsavedEditorChanges() && !window_.isEditorCommitInFlight()) {
        loadForCurrentTab(url, request, bringBack, current);
        return;
    }
    window_.confirmUnsavedChanges([weak = WeakQuickOpen(self_), url, request, bringBack](bool proceed) {
        auto* self = lockQuickOpen(weak);
        if (!self || !proceed || self->searchOpenRequestID_ != request) return;
        self->loadForCurrentTab(url, request, bringBack, self->window_.currentFileURL());
    });
}

void DocumentWindowQuickOpen::loadForCurrentTab(const fs::path& url, std::uint64_t request, bool bringsEditorBack,
                                                std::optional<fs::path> expectedCurrentFile) {
    auto& reader = window_.dependencies_.documentReader ? *window_.dependencies_.documentReader : sharedWorkerReader();
    reader.read(url, [weak = WeakQuickOpen(self_), url, request, bringsEditorBack,
                      expected = std::move(expectedCurrentFile)](app::DocumentReadResult result) {
        auto* self = lockQuickOpen(weak);
        if (!self) return;
        auto& window = self->window_;
        // A later choice took over, the window changed its document, or a
        // dialog came up meanwhile: this read is dropped.
        if (self->searchOpenRequestID_ != request) return;
        if (window.currentFileURL() != expected) return;
        if (self->hasAttachedSheet()) return;
        if (window.isEditing() || window.hasUnsavedEditorChanges() || window.isEditorCommitInFlight()) {
            self->openInCurrentTab(url, bringsEditorBack);
            return;
        }
        self->searchOpenRequestID_.reset();
        if (auto* error = std::get_if<app::MarkdownDocumentError>(&result)) {
            if (bringsEditorBack) window.enterEditMode(false);
            window.presentErrorAlert(error->message());
            return;
        }
        auto& document = std::get<std::unique_ptr<app::MarkdownDocument>>(result);
        // A folder put in the file's place goes to the navigator.
        std::optional<std::string> text;
        if (!document->folderURL()) text = document->markdown();
        window.displayDocument(url, bringsEditorBack, NavigationIntent::normal, std::nullopt, std::move(text));
    });
}

}  // namespace sorvane::document
