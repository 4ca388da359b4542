/*
 * Keeps the open documents with their windows and runs every file open through one queue. An open
 * is queued, its read is started unless the file is already shown, and finishPendingOpens()
 * completes opens strictly from the front, whatever order the reads return in. Finishing an open
 * either presents existing windows, reports an error, hands a folder on, or adds a document and
 * makes its window. Callbacks from the dialog and the reader can arrive late, so they reach the
 * controller through self_, which is nulled when it ends. The new-tab request spans the dialog and
 * the open that follows, and has to be ended on each way out.
 */
#include "app/launch/MarkdownDocumentController.h"

#include "app/core/FileUrls.h"
#include "platform/l10n/Localization.h"

#include <algorithm>

namespace sorvane::app {

const std::vector<std::string>& MarkdownDocumentController::openPanelExtensions() {
    static const std::vector<std::string> extensions{"md", "markdown", "mdown", "mdx", "txt"};
    return extensions;
}

// self_ is a shared cell holding this pointer; callbacks keep a weak reference to the cell instead
// of a bare this.
MarkdownDocumentController::MarkdownDocumentController(DocumentWindowFactory& factory, DocumentOpenFlags& flags,
                                                       DocumentReader& reader)
    : factory_(factory), flags_(flags), reader_(reader), self_(std::make_shared<MarkdownDocumentController*>(this)) {}

// Nulling the cell also informs code that holds a strong copy of it, such as the loop in
// finishPendingOpens(), for which the weak reference would not expire.
MarkdownDocumentController::~MarkdownDocumentController() { *self_ = nullptr; }

void MarkdownDocumentController::endPendingTabOpen() {
    // Clears the shared flag only when a dialog of this controller set it; a new-tab flag set by
    // someone else is left alone.
    if (!pendingPanelTabOpen_) return;
    pendingPanelTabOpen_ = false;
    flags_.nextDocumentOpensInNewTab = false;
}

void MarkdownDocumentController::beginOpenPanel(OpenPanel& panel, PanelCompletion completion) {
    OpenPanelConfiguration configuration;
    configuration.allowsMultipleSelection = false;
    configuration.canChooseDirectories = true;
    configuration.canChooseFiles = true;
    configuration.message = SV_L10N("Choose a Markdown file or folder", "Open panel message");
    configuration.allowedExtensions = openPanelExtensions();
    panel.configure(configuration);

    // The request is consumed here, so it applies to this one dialog. It lives on as
    // pendingPanelTabOpen_ until a cancel or the end of the following open.
    if (nextOpenPanelOpensTab) {
        nextOpenPanelOpensTab = false;
        pendingPanelTabOpen_ = true;
        flags_.nextDocumentOpensInNewTab = true;
    }
    panel.begin([weak = std::weak_ptr(self_), completion = std::move(completion)](
                    OpenPanelResponse response, std::vector<std::filesystem::path> urls) {
        auto self = weak.lock();
        // Only a cancel ends the request here. After an ok the flag must survive until the window
        // of the chosen item is set up.
        if (self && *self && response == OpenPanelResponse::cancel) (*self)->endPendingTabOpen();
        // Runs even when the controller is gone, so a completion that needs the controller has to
        // check for itself, as openDocument() does.
        if (completion) completion(response, std::move(urls));
    });
}

void MarkdownDocumentController::openDocument(OpenPanel& panel,
                                              std::function<void(const std::filesystem::path&,
                                                                 const MarkdownDocumentError&)> presentError) {
    beginOpenPanel(panel, [weak = std::weak_ptr(self_), presentError = std::move(presentError)](
                              OpenPanelResponse response, std::vector<std::filesystem::path> urls) {
        auto self = weak.lock();
        if (!self || !*self || response != OpenPanelResponse::ok) return;
        // An ok without a chosen item leads to no open that could end the new-tab request, so it
        // is ended here.
        if (urls.empty()) {
            (*self)->endPendingTabOpen();
            return;
        }
        (*self)->openDocumentWithContentsOfURL(
            urls.front(), true,
            [presentError, url = urls.front()](std::shared_ptr<MarkdownDocument>, bool,
                                               std::optional<MarkdownDocumentError> error) {
                if (error && presentError) presentError(url, *error);
            });
    });
}

void MarkdownDocumentController::openDocumentWithContentsOfURL(const std::filesystem::path& url, bool display,
                                                               OpenCompletion completion) {
    // Wraps the completion so that the request ends whether the open succeeds or fails. It ends
    // before the caller's completion runs, so an open asked for in there does not inherit it.
    if (pendingPanelTabOpen_) {
        completion = [this, completion = std::move(completion)](std::shared_ptr<MarkdownDocument> document,
                                                                bool alreadyOpen,
                                                                std::optional<MarkdownDocumentError> error) {
            endPendingTabOpen();
            if (completion) completion(std::move(document), alreadyOpen, std::move(error));
        };
    }
    PendingOpen open;
    // The read result is matched by this number, not by path, because the same file may be queued
    // twice.
    open.id = nextOpenID_++;
    open.url = url;
    open.display = display;
    open.completion = std::move(completion);
    pendingOpens_.push_back(std::move(open));
    // A file shown already needs no read, unless its windows are gone by the
    // time its turn comes.
    if (!openEntry(url)) startRead(pendingOpens_.back());
    // Needed for a file that is shown already, since no read will come back to drive the queue.
    // After a reader that answered at once there may be nothing left to do.
    finishPendingOpens();
}

// Compares the standardized form of both paths; untitled documents have no file URL and never
// match. The returned pointer refers into entries_ and is valid only until an entry is added or
// removed.
const MarkdownDocumentController::Entry* MarkdownDocumentController::openEntry(const std::filesystem::path& url) const {
    const auto standardized = standardizedFileURL(url);
    for (const Entry& entry : entries_) {
        const auto fileURL = entry.document->fileURL();
        if (fileURL && standardizedFileURL(*fileURL) == standardized) return &entry;
    }
    return nullptr;
}

void MarkdownDocumentController::startRead(PendingOpen& open) {
    // Marked first: a reader that answers at once finishes, and removes, the
    // open inside read().
    open.isReading = true;
    // Captures the number and not the open itself, which may have left the queue by the time the
    // result arrives.
    reader_.read(open.url, [weak = std::weak_ptr(self_), id = open.id](DocumentReadResult result) {
        auto self = weak.lock();
        if (self && *self) (*self)->readDidFinish(id, std::move(result));
    });
}

void MarkdownDocumentController::readDidFinish(std::uint64_t id, DocumentReadResult result) {
    auto open = std::find_if(pendingOpens_.begin(), pendingOpens_.end(),
                             [id](const PendingOpen& candidate) { return candidate.id == id; });
    // Gone: the file was open already when its turn came.
    if (open == pendingOpens_.end()) return;
    open->isReading = false;
    open->result = std::move(result);
    finishPendingOpens();
}

void MarkdownDocumentController::finishPendingOpens() {
    // A completion that asks for another open, or a reader that answers inside startRead(), comes
    // back here. The outer loop picks up the new state, so opens do not finish nested in one
    // another or out of order.
    if (isFinishingOpens_) return;
    isFinishingOpens_ = true;
    // A completion may end the controller; the loop then stops.
    const auto alive = self_;
    bool finishedAny = false;
    while (*alive && !pendingOpens_.empty()) {
        PendingOpen& head = pendingOpens_.front();
        // The front can finish when it has a result or its file is shown by now. If A is still
        // reading and B behind it has its result, B waits until A's result calls this again.
        if (!head.result && !openEntry(head.url)) {
            if (head.isReading) break;
            // Reached when the file was shown at the time of the request but its entry has gone
            // since. If the reader answers at once the result is there on the next pass; otherwise
            // that pass stops at the break.
            startRead(head);
            continue;
        }
        // Taken off the queue before it finishes, because its completion may add opens. A read
        // result that arrives later for it finds no match and is dropped.
        PendingOpen open = std::move(head);
        pendingOpens_.pop_front();
        finishedAny = true;
        finishOpen(std::move(open));
    }
    // The controller ended during a completion, so its members, the guard flag included, must not
    // be touched.
    if (!*alive) return;
    isFinishingOpens_ = false;
    // A pass that only found the front still reading stays silent. The queue is checked too, as
    // opens may still be waiting.
    if (finishedAny && pendingOpens_.empty()) documentOpensDidFinish_.emit();
}

void MarkdownDocumentController::finishOpen(PendingOpen open) {
    auto finish = [&open](std::shared_ptr<MarkdownDocument> document, bool alreadyOpen,
                          std::optional<MarkdownDocumentError> error) {
        if (open.completion) open.completion(std::move(document), alreadyOpen, std::move(error));
    };

    // Checked again now: an earlier open of the same file may have finished
    // while this one was reading.
    if (const Entry* entry = openEntry(open.url)) {
        // Copied before the windows are presented, since that may close one and remove the entry
        // behind the pointer.
        auto document = entry->document;
        if (open.display) showWindows(*entry);
        finish(std::move(document), true, std::nullopt);
        return;
    }
    // The result is present here: the loop lets an open through only with a result or a shown
    // file, and the shown file was handled above.
    if (auto* error = std::get_if<MarkdownDocumentError>(&*open.result)) {
        finish(nullptr, false, *error);
        return;
    }
    std::shared_ptr<MarkdownDocument> document = std::move(std::get<0>(*open.result));
    // A folder handed on this way leaves no entry and no recent document here; the completion gets
    // neither a document nor an error.
    if (folderOpener_ && document->folderURL()) {
        folderOpener_(open.url);
        documentOpened_.emit(open.url);
        finish(nullptr, false, std::nullopt);
        return;
    }
    // Must come before makeWindowControllers(), which looks the document up in entries_. Without
    // display the entry simply stays without windows.
    addDocument(document);
    recents_.noteNewRecentDocumentURL(standardizedFileURL(open.url));
    if (open.display) showWindows(makeWindowControllers(document));
    documentOpened_.emit(open.url);
    finish(std::move(document), false, std::nullopt);
}

std::shared_ptr<MarkdownDocument> MarkdownDocumentController::openUntitledDocumentAndDisplay(bool display) {
    auto document = std::make_shared<MarkdownDocument>();
    addDocument(document);
    if (display) {
        Entry& entry = makeWindowControllers(document);
        showWindows(entry);
        // The factory may have returned no window, in which case there is nothing to switch to
        // edit mode.
        if (!entry.windows.empty()) entry.windows.front()->enterEditMode(true);
    }
    // Ended only after the window was made and shown, so that window set-up can still see the
    // new-tab flag.
    endPendingTabOpen();
    return document;
}

void MarkdownDocumentController::openFolderInDocumentWindow(const std::filesystem::path& folder,
                                                            const std::shared_ptr<DocumentWindow>& current) {
    if (current) {
        current->openProjectFolder(folder);
        return;
    }
    auto document = std::make_shared<MarkdownDocument>();
    addDocument(document);
    Entry& entry = makeWindowControllers(document);
    showWindows(entry);
    if (!entry.windows.empty()) entry.windows.front()->openProjectFolder(folder);
}

void MarkdownDocumentController::addDocument(std::shared_ptr<MarkdownDocument> document) {
    entries_.push_back(Entry{std::move(document), {}});
}

MarkdownDocumentController::Entry& MarkdownDocumentController::makeWindowControllers(
    const std::shared_ptr<MarkdownDocument>& document) {
    // The document must have been added before, as the found entry is used without a check for the
    // end. The returned reference holds only until entries_ changes.
    auto entry = std::find_if(entries_.begin(), entries_.end(),
                              [&](const Entry& candidate) { return candidate.document == document; });
    if (auto window = factory_.makeWindowController(document)) entry->windows.push_back(std::move(window));
    return *entry;
}

void MarkdownDocumentController::showWindows(const Entry& entry) {
    // Copied: presenting may run code that closes a window.
    auto windows = entry.windows;
    for (auto& window : windows) window->present();
}

std::vector<std::shared_ptr<DocumentWindow>> MarkdownDocumentController::allDocumentWindows() const {
    std::vector<std::shared_ptr<DocumentWindow>> windows;
    for (const Entry& entry : entries_) windows.insert(windows.end(), entry.windows.begin(), entry.windows.end());
    return windows;
}

std::shared_ptr<DocumentWindow> MarkdownDocumentController::currentDocumentWindow() const {
    auto windows = allDocumentWindows();
    // The key window wins wherever it stands in the list; the first window is used only when none
    // has the focus.
    for (auto& window : windows) {
        if (window->isKeyWindow()) return window;
    }
    return windows.empty() ? nullptr : windows.front();
}

void MarkdownDocumentController::windowDidClose(const DocumentWindow* window) {
    // The pointer is only compared, never followed. With windows A and B, closing A keeps the
    // entry and closing B removes it.
    std::erase_if(entries_, [window](Entry& entry) {
        const auto removed =
            std::erase_if(entry.windows, [window](const auto& candidate) { return candidate.get() == window; });
        // The count matters: a document that never had a window also has an empty list and must
        // not vanish when some other window closes.
        return removed > 0 && entry.windows.empty();
    });
}

std::vector<RelaunchDocument> MarkdownDocumentController::relaunchDocuments() const {
    std::vector<RelaunchDocument> documents;
    for (const Entry& entry : entries_) {
        RelaunchDocument relaunch;
        relaunch.fileURL = entry.document->fileURL();
        for (const auto& window : entry.windows) {
            // The first window that shows a folder decides; the document's own folder is used only
            // when none does.
            if (auto folder = window->projectFolder()) {
                relaunch.projectFolder = folder;
                break;
            }
        }
        if (!relaunch.projectFolder) relaunch.projectFolder = entry.document->folderURL();
        documents.push_back(std::move(relaunch));
    }
    return documents;
}

void MarkdownDocumentController::setRecentDocumentsStore(RecentDocumentsStore* store) {
    // Replaces the whole list, so entries noted before this call are not carried over by it.
    recents_ = RecentDocuments(RecentDocuments::kDefaultLimit, store);
}

void MarkdownDocumentController::noteNewRecentDocumentURL(const std::filesystem::path& url) {
    recents_.noteNewRecentDocumentURL(standardizedFileURL(url));
}

void MarkdownDocumentController::forgetMovedRecentDocumentURL(const std::filesystem::path& url) {
    // Standardized in the same way as when a document is noted, so that both calls name a file by
    // the same path.
    recents_.forget(standardizedFileURL(url));
}

void MarkdownDocumentController::clearRecentDocuments() {
    recents_.clear();
    recentDocumentsDidClear_.emit(*this);
}

}  // namespace sorvane::app
