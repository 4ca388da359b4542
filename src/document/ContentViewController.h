#pragma once

#include "document/DocumentBackgroundView.h"
#include "document/ToolbarPocketSpan.h"
#include "document/core/HeadingTracker.h"
#include "document/core/NavigationTargetApplier.h"
#include "document/core/PendingScrollAnchor.h"
#include "document/core/SnapshotSaveCheck.h"
#include "export/ui/DocumentExportFlows.h"
#include "platform/concurrency/TaskHandle.h"
#include "platform/concurrency/MainLoop.h"
#include "platform/concurrency/TaskHandle.h"
#include "platform/defaults/UserDefaults.h"
#include "preview/core/DocumentSnapshotCache.h"
#include "preview/interaction/PreviewContextMenu.h"
#include "preview/interaction/PreviewFind.h"
#include "preview/interaction/PreviewKeyHandling.h"
#include "preview/interaction/PreviewLinkHandler.h"
#include "preview/interaction/PreviewScrolling.h"
#include "preview/webview/MarkdownWebView.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::document {

/// The preview pane of a document window: one MarkdownWebView in a
/// DocumentBackgroundView, centred or full width, zoomed from the stored
/// page zoom. It pushes Markdown into the web view, marks the page's first
/// paint (and takes a snapshot of it for the next opening), and reports
/// zoom changes and links to local Markdown files through its callbacks.
/// It tracks the active heading (scroll, pointer or a pick in the outline),
/// follows in-page fragment links and brings a newly shown document to its
/// navigation target or the editor's reading position. Main thread; callbacks and deferred work do nothing once it is gone.
class ContentViewController {
public:
    struct Dependencies {
        /// Required; must outlive the pane.
        concurrency::MainLoop* mainLoop = nullptr;
        /// Where delays are measured; the main loop's clock when null.
        concurrency::Clock* clock = nullptr;
        /// The application's own defaults (content width, page zoom).
        std::shared_ptr<platform::UserDefaults> standardDefaults;
        /// Where page pictures are kept; DocumentSnapshotCache::shared() when null.
        preview::DocumentSnapshotCache* snapshotCache = nullptr;
    };

    explicit ContentViewController(Dependencies dependencies);
    ~ContentViewController();
    ContentViewController(const ContentViewController&) = delete;
    ContentViewController& operator=(const ContentViewController&) = delete;

    Gtk::Widget& view() { return *view_; }
    preview::MarkdownWebView& webView() { return *webView_; }
    /// Scroll positions and moves of the page.
    preview::interaction::PreviewScrolling& scrolling() { return *scrolling_; }

    // ---- Callbacks, set by the split view ------------------------------------

    std::function<void(double zoom)> zoomDidChange;
    /// A link to a local Markdown file was followed: its "file://" URL,
    /// which may carry the link's fragment.
    std::function<void(const std::string& fileURL)> localMarkdownLinkActivated;
    /// A task box of the page was clicked: its 1-based source line and its
    /// new state.
    std::function<void(std::int64_t line, bool checked)> taskCheckboxToggled;
    /// The active heading (from 0) changed, or no heading is active now.
    std::function<void(std::optional<int> headingID)> activeHeadingDidChange;
    /// The page shows a new render (loaded or updated in place).
    std::function<void()> contentDidUpdate;
    /// The page shows a new render; for the window, beside contentDidUpdate.
    std::function<void()> contentDidShow;
    /// An in-place update was just handed to the page: scripts evaluated now
    /// run right after it, before the page draws it. contentDidUpdate follows.
    std::function<void()> contentUpdateSent;

    // ---- Showing documents -----------------------------------------------

    /// Shows `markdown` of the file `sourceURL` (nothing for an untitled
    /// document), whose relative links resolve against `assetBaseURL`. The
    /// first render of a file also names the snapshot source. Returns before
    /// the page updates, unless a small text may render synchronously.
    void displayMarkdown(const std::string& markdown, const std::optional<std::filesystem::path>& sourceURL,
                         const std::optional<std::filesystem::path>& assetBaseURL, bool renderSynchronously);
    /// Empties the page (only once it has loaded) and forgets the export
    /// source.
    void clearPreview();
    /// The shown file moved: print and export use the new file and its
    /// folder, still with the text shown before. Nothing before any document.
    void setExportSource(const std::filesystem::path& url);
    const std::optional<ExportSource>& exportSource() const { return exportSource_; }

    // ---- Print and export -------------------------------------------------

    /// The print dialog for the shown document; nothing without a document
    /// or outside a window.
    void printMarkdown();
    /// The export dialog, starting with the last format picked.
    void exportMarkdownDocument();
    /// The export dialog with PDF chosen (not remembered as the last format).
    void exportMarkdownAsPDF();
    /// Runs `done` once the page shows the newest text it was given, with no
    /// render or update of it still on its way: at once when it does now.
    /// Nothing once the pane is gone.
    void whenShowingNewestText(std::function<void()> done);
    /// What the dialogs use besides the main loop and the defaults (the file
    /// chooser, test observers); empty fields take the desktop's own.
    exporting::ExportFlowDependencies exportFlowOverrides;

private:
    exporting::ExportFlowDependencies exportFlow() const;
    void runExport(std::optional<exporting::DocumentExportFormat> format);

public:

    // ---- Reading settings -------------------------------------------------

    /// Centred or full width, from the stored content width.
    void applyContentWidthLayout();
    /// The colour around the reading column, from the theme's window
    /// background override for the current appearance.
    void applyPageBackground();
    /// Loads the page again in full (for a setting that shapes the page
    /// template) and brings the reader back to the passage at the top of the
    /// view, which a fresh load would otherwise leave for the top.
    void reloadKeepingReadingPosition();
    /// The height bars cover at the top of the web view; the web view sits
    /// below the header bar here, so nothing covers it.
    double toolbarTopInset() const { return 0; }

    // ---- Headings and scroll targets -----------------------------------------

    /// A heading picked in the outline: active at once and held while the
    /// scroll to it runs.
    void pinHeading(int headingID);
    /// Puts view y `y` 12 points below the top, animated; nothing for none.
    void scrollToDocumentPosition(std::optional<double> y);
    /// The target of the document about to be displayed (none clears it).
    void setPendingNavigationTarget(std::optional<NavigationScrollTarget> target);
    /// Scrolls the document shown now to `anchor` as soon as it exists.
    void scrollToAnchor(const std::string& anchor);
    /// The editor's reading position for the next displayed text; `restored`
    /// runs once after it was applied.
    void setPendingPreviewScrollAnchor(std::optional<preview::interaction::SourceScrollAnchor> anchor,
                                       std::function<void()> restored);
    /// Tells the page whether to report the pointer, from
    /// "Sorvane.outlineFollowsPointer"; switched off, the scroll position
    /// decides the active heading again.
    void updatePointerTracking();
    const HeadingTracker& headingTracker() const { return *headingTracker_; }
    const NavigationTargetApplier& navigationTargets() const { return *navigationTargets_; }
    const PendingScrollAnchor& pendingScrollAnchor() const { return *pendingScrollAnchor_; }
    // ---- In-page search ----------------------------------------------------------

    /// Highlights every match of `query` in the page (the empty query clears
    /// them), makes the next one (or the previous one, `backwards`) current,
    /// scrolls it into view when it is not and flashes it. Stores the query
    /// in the find query store. `completion`, when given, receives the
    /// result once on the main thread, unless the pane is gone by then.
    void performInPageSearch(const std::string& query, bool backwards, preview::interaction::SearchMode mode,
                             std::function<void(const preview::interaction::FindResult&)> completion);
    /// Removes the highlights as the empty query does, without storing it;
    /// `done` follows once, unless the pane is gone by then.
    void clearInPageSearch(std::function<void()> done);
    /// The short flash over the current match, if there is one.
    void flashCurrentMatch();

    // ---- First paint and snapshots -----------------------------------------

    /// Lays the prefetched picture over the web view until the page has
    /// painted, when its metadata matches what the pane is about to show.
    /// Tried at the pane's first allocation (before its first frame) when the
    /// pane has no size yet. Only the first call has an effect.
    void showSnapshotOverlay(std::shared_ptr<preview::DocumentSnapshotCache::Prefetch> prefetch);
    bool hasPaintedFirstDocument() const { return hasPaintedFirstDocument_; }
    bool isShowingSnapshotOverlay() const { return view_->hasOverlay(); }
    /// The metadata of the picture that was laid over the page, if one was.
    const std::optional<preview::DocumentSnapshotMetadata>& shownSnapshotMetadata() const {
        return shownSnapshotMetadata_;
    }
    /// The metadata of the state the pane shows now, for `contentHash`;
    /// nothing without a window or a size.
    std::optional<preview::DocumentSnapshotMetadata> makeSnapshotMetadata(const std::string& contentHash) const;

private:
    void setUpHeadingTracking();
    void wireHeadingTracking();
    void scheduleHeadingOffsetsRefresh();
    void refreshHeadingOffsets();
    void resetHeadingTracking();
    /// Before the page gets new text: the pending anchor and target wait for
    /// its layout, and the old headings are forgotten.
    void willDisplayMarkdown();
    void didDisplayMarkdown();
    PreviewScrollState scrollState() const;
    bool outlineFollowsPointer() const;
    void wireWebView();
    void contentDidReplace();
    bool showsNewestText() const;
    void waitForFirstDocumentPaint();
    void firstPaintFinished(bool succeeded);
    void saveSnapshotIfNeeded();
    void placeOverlayIfPending(const WebViewFrame& frame);
    void removeSnapshotOverlay();
    void revealFindResult(const preview::interaction::FindResult& result);
    bool isDark() const;

    Dependencies dependencies_;
    std::unique_ptr<preview::MarkdownWebView> webView_;
    std::unique_ptr<DocumentBackgroundView> view_;
    std::unique_ptr<preview::interaction::PreviewScrolling> scrolling_;
    std::unique_ptr<preview::interaction::PreviewKeyHandling> keys_;
    std::unique_ptr<preview::interaction::PreviewLinkHandler> links_;
    std::unique_ptr<preview::interaction::PreviewContextMenu> contextMenu_;
    std::unique_ptr<preview::interaction::PreviewFind> find_;
    /// The scheduled flash of the current match.
    concurrency::TaskHandle pendingFlashWork_;
    ToolbarPocketSpan toolbarPocketSpan_;
    std::shared_ptr<ContentViewController*> self_;

    std::optional<ExportSource> exportSource_;
    std::vector<std::function<void()>> waitingForNewestText_;
    std::optional<SnapshotSource> snapshotSource_;
    std::optional<WebViewFrame> snapshotWebViewFrame_;
    std::optional<preview::DocumentSnapshotMetadata> shownSnapshotMetadata_;
    std::shared_ptr<preview::DocumentSnapshotCache::Prefetch> pendingPrefetch_;
    bool didTrySnapshotOverlay_ = false;
    bool didHandleFirstDocumentPaint_ = false;
    bool hasPaintedFirstDocument_ = false;
    bool didRequestSnapshot_ = false;

    std::unique_ptr<PreviewPagePort> page_;
    std::unique_ptr<HeadingTracker> headingTracker_;
    std::shared_ptr<NavigationTargetApplier> navigationTargets_;
    std::shared_ptr<PendingScrollAnchor> pendingScrollAnchor_;
    /// The reading position to bring back once a full reload's page is
    /// there (the render generation of that reload).
    struct ReloadAnchor {
        preview::interaction::SourceScrollAnchor anchor;
        std::uint64_t generation = 0;
    };
    std::optional<ReloadAnchor> reloadAnchor_;
    std::optional<concurrency::TaskHandle> pendingHeadingOffsetsRefresh_;
    sigc::connection defaultsChanged_;
};

}  // namespace sorvane::document
