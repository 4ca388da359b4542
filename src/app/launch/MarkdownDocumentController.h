#pragma once

#include "app/core/DocumentReader.h"
#include "app/core/MarkdownDocument.h"
#include "app/core/RelaunchDocuments.h"
#include "app/launch/DocumentOpenFlags.h"
#include "app/launch/DocumentWindow.h"
#include "app/launch/OpenPanel.h"
#include "app/launch/RecentDocuments.h"

#include <sigc++/signal.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace sorvane::app {

/// Name under which the clearing of the recent documents is announced.
inline constexpr std::string_view kRecentDocumentsDidClearNotification =
    "MarkdownDocumentController.recentDocumentsDidClear";

/// Makes the window of a document; the window is shown separately.
class DocumentWindowFactory {
public:
    virtual ~DocumentWindowFactory() = default;
    virtual std::shared_ptr<DocumentWindow> makeWindowController(const std::shared_ptr<MarkdownDocument>& document) = 0;
};

/// The application's one document controller: every Markdown file opened
/// outside the workspace window becomes a MarkdownDocument here, and gets its
/// window from the factory; a folder is never a document of its own but goes
/// to a project navigator. It also keeps the recent documents and the
/// new-tab request of the Open dialog. Files are read through a
/// DocumentReader (off the main thread in the program), and opens finish in
/// the order they were asked for. Main thread.
class MarkdownDocumentController {
public:
    using OpenCompletion = std::function<void(std::shared_ptr<MarkdownDocument> document, bool alreadyOpen,
                                              std::optional<MarkdownDocumentError> error)>;
    using PanelCompletion = std::function<void(OpenPanelResponse, std::vector<std::filesystem::path>)>;
    using FolderOpener = std::function<void(const std::filesystem::path& folder)>;

    /// One open document and its windows, in the order they were made.
    struct Entry {
        std::shared_ptr<MarkdownDocument> document;
        std::vector<std::shared_ptr<DocumentWindow>> windows;
    };

    /// The extensions the Open dialog offers, in order.
    static const std::vector<std::string>& openPanelExtensions();

    /// `reader` must outlive the controller; reads that complete after the
    /// controller is gone are dropped.
    MarkdownDocumentController(DocumentWindowFactory& factory, DocumentOpenFlags& flags, DocumentReader& reader);
    ~MarkdownDocumentController();
    MarkdownDocumentController(const MarkdownDocumentController&) = delete;
    MarkdownDocumentController& operator=(const MarkdownDocumentController&) = delete;

    /// Where folders go (the application's folder opening). Without one a
    /// folder opens as a folder document like any other item.
    void setFolderOpener(FolderOpener opener) { folderOpener_ = std::move(opener); }

    // ---- Opening --------------------------------------------------------

    /// Sets the dialog up (one item, files and folders, the Markdown
    /// extensions), takes over a pending new-tab request and runs it;
    /// `completion` gets the response and the chosen items. A cancelled
    /// new-tab dialog clears the request.
    void beginOpenPanel(OpenPanel& panel, PanelCompletion completion);
    /// The Open command: the dialog, then the chosen item is opened and shown;
    /// a failure goes to `presentError` with the chosen item.
    void openDocument(OpenPanel& panel,
                      std::function<void(const std::filesystem::path&, const MarkdownDocumentError&)> presentError);
    /// Opens `url`: a folder goes to the folder opening (no document, no
    /// error); a file already open brings its window forward (alreadyOpen);
    /// any other file is read through the reader and, when `display`, shown
    /// in a new window. Opens finish, and `completion` runs, strictly in the
    /// order they were asked for: an open waits for every earlier one, so a
    /// read that never returns holds back the opens asked for after it (the
    /// main loop keeps running). Whether a file is open already is decided
    /// when its turn comes, so one file never gets two windows. With a
    /// reader that answers at once, and nothing earlier still reading,
    /// `completion` runs before this returns. A pending new-tab request ends
    /// with it.
    void openDocumentWithContentsOfURL(const std::filesystem::path& url, bool display, OpenCompletion completion);
    /// Some open has been asked for and has not finished.
    bool isOpeningDocuments() const { return !pendingOpens_.empty(); }
    /// Emitted when the last unfinished open has finished (after its
    /// completion ran).
    sigc::signal<void()>& documentOpensDidFinish() { return documentOpensDidFinish_; }
    /// A new empty document; when displayed its window enters edit mode with
    /// the editor focused. Ends a pending new-tab request.
    std::shared_ptr<MarkdownDocument> openUntitledDocumentAndDisplay(bool display);

    /// Shows `folder` in the project navigator of `current`, or of the window
    /// of a new untitled document when there is no current window.
    void openFolderInDocumentWindow(const std::filesystem::path& folder, const std::shared_ptr<DocumentWindow>& current);

    // ---- Documents and windows -------------------------------------------

    void addDocument(std::shared_ptr<MarkdownDocument> document);
    const std::vector<Entry>& documents() const { return entries_; }
    /// Every window, in document order and then window order.
    std::vector<std::shared_ptr<DocumentWindow>> allDocumentWindows() const;
    /// The key document window; else the first document window; else none.
    std::shared_ptr<DocumentWindow> currentDocumentWindow() const;
    /// Forgets a closed window, and its document when it was the last one.
    void windowDidClose(const DocumentWindow* window);
    /// What the open documents contribute to a relaunch, in document order.
    std::vector<RelaunchDocument> relaunchDocuments() const;

    // ---- Recent documents -------------------------------------------------

    /// Keeps the recent documents in `store` (which must outlive this) from
    /// now on, starting with the documents it holds.
    void setRecentDocumentsStore(RecentDocumentsStore* store);
    const RecentDocuments& recentDocuments() const { return recents_; }
    /// A shown file got another name or place: the new one goes to the front.
    void noteNewRecentDocumentURL(const std::filesystem::path& url);
    /// A shown file was renamed or moved away from `url`: the old name leaves the list.
    void forgetMovedRecentDocumentURL(const std::filesystem::path& url);
    /// Empties the list, then emits recentDocumentsDidClear once.
    void clearRecentDocuments();
    sigc::signal<void(MarkdownDocumentController&)>& recentDocumentsDidClear() { return recentDocumentsDidClear_; }

    /// Emitted with the path after a file was opened or a folder was handed
    /// to the folder opening.
    sigc::signal<void(const std::filesystem::path&)>& documentOpened() { return documentOpened_; }

    // ---- New-tab request ---------------------------------------------------

    /// Set by a window's new-tab command right before it runs the Open command.
    bool nextOpenPanelOpensTab = false;
    /// A new-tab dialog, or the open that follows it, has not finished.
    bool pendingPanelTabOpen() const { return pendingPanelTabOpen_; }

private:
    // One open waiting for its read or for the opens before it.
    struct PendingOpen {
        std::uint64_t id = 0;
        std::filesystem::path url;
        bool display = false;
        OpenCompletion completion;
        bool isReading = false;
        std::optional<DocumentReadResult> result;
    };

    const Entry* openEntry(const std::filesystem::path& url) const;
    void startRead(PendingOpen& open);
    void readDidFinish(std::uint64_t id, DocumentReadResult result);
    void finishPendingOpens();
    void finishOpen(PendingOpen open);
    Entry& makeWindowControllers(const std::shared_ptr<MarkdownDocument>& document);
    void showWindows(const Entry& entry);
    void endPendingTabOpen();

    DocumentWindowFactory& factory_;
    DocumentOpenFlags& flags_;
    DocumentReader& reader_;
    FolderOpener folderOpener_;
    RecentDocuments recents_;
    std::vector<Entry> entries_;
    bool pendingPanelTabOpen_ = false;
    std::deque<PendingOpen> pendingOpens_;
    std::uint64_t nextOpenID_ = 1;
    bool isFinishingOpens_ = false;
    sigc::signal<void()> documentOpensDidFinish_;
    sigc::signal<void(MarkdownDocumentController&)> recentDocumentsDidClear_;
    sigc::signal<void(const std::filesystem::path&)> documentOpened_;
    std::shared_ptr<MarkdownDocumentController*> self_;
};

}  // namespace sorvane::app
