#pragma once

#include "export/core/FileExportSource.h"
#include "export/core/PaperLayout.h"
#include "platform/concurrency/MainLoop.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkWindow GtkWindow;
typedef struct _GtkPageSetup GtkPageSetup;

namespace sorvane::preview {
class MarkdownAssetScheme;
}

namespace sorvane::exporting {

/// Turns what a preview shows now into export pages: one snapshot of the
/// preview's document tree, loaded into a hidden web view per output kind
/// and prepared for it (size, zoom, appearance, diagrams, fitted tables).
///
/// Main thread only; every callback runs on the main thread. Pages live in
/// one undecorated window at opacity 0, transient for the document window: a
/// web view that was never shown lays its page out 0 pixels wide. Closing
/// ends every preparation with the cancellation error and closes the window.
class DocumentExportSession : public std::enable_shared_from_this<DocumentExportSession> {
public:
    enum class Format { pdf, png, paper, epub };

    struct Dependencies {
        /// Its clock limits each page's load and preparation; required, must
        /// outlive the session.
        concurrency::MainLoop* mainLoop = nullptr;
        /// A fresh md-asset state for each page, serving the document's
        /// folder; none: pages load no md-asset files.
        std::function<std::shared_ptr<preview::MarkdownAssetScheme>()> makeAssetScheme;
        /// The document window the hidden window belongs to; may be null.
        GtkWindow* documentWindow = nullptr;
    };

    /// The longest a page may take to load and be prepared; a page on a
    /// stalled host fails rather than leaving the export waiting for ever.
    static constexpr std::chrono::seconds kPreparationLimit{30};

    using MadeCallback = std::function<void(std::variant<std::shared_ptr<DocumentExportSession>, ExportError>)>;
    using PageCallback = std::function<void(std::variant<WebKitWebView*, ExportError>)>;

    /// Takes the snapshot of `preview` (all diagrams drawn, fonts ready) and
    /// calls `done` with an open session, or with "The document could not be
    /// prepared for export." when the page gives no usable snapshot, or the
    /// script's own error.
    static void make(WebKitWebView* preview, Dependencies dependencies, MadeCallback done);

    ~DocumentExportSession();
    DocumentExportSession(const DocumentExportSession&) = delete;
    DocumentExportSession& operator=(const DocumentExportSession&) = delete;

    /// The web view of `format`'s page, created, loaded and prepared on
    /// first use and handed out as it is afterwards. A request while the
    /// page is being prepared waits for that preparation. A failed page is
    /// dropped, so the next request tries afresh.
    void page(Format format, PageCallback done);

    /// Drops `format`'s page; its waiting requests end with the cancellation
    /// error.
    void closePage(Format format);

    /// The `paper` page laid out for `layout`: body width and font size,
    /// tables fitted to that width, then the scale as the body's zoom; the
    /// web view is as wide as the printable width. The same layout as the
    /// last one done hands the page out as it is; layouts asked for while
    /// one is applied are applied after it, in order. A layout without
    /// printable width fails with "The selected paper has no printable
    /// area.".
    void preparePaper(PaperLayout layout, PageCallback done);

    using WriteCallback = std::function<void(std::optional<ExportError>)>;

    /// Writes the document as one PNG at `destination`: the `png` page
    /// captured whole at twice its pixels, composited on white, marked 144
    /// dpi, replacing the file whole. The bytes are made once per session
    /// and written again by later calls; a failed capture keeps nothing, so
    /// the next call captures again. Concurrent calls share one capture.
    void writePNG(const std::filesystem::path& destination, WriteCallback done);

    /// Prints the `pdf` page (the preview's look, tables fitted to 900
    /// points) as a PDF at `destination` on the paper of `pageSetup` (null:
    /// the default paper), replacing the file only when printing finished.
    void writePDF(const std::filesystem::path& destination, GtkPageSetup* pageSetup, WriteCallback done);

    /// Writes the document as an e-book at `destination`: the `epub` page's
    /// pictures cut from one capture at twice its pixels (JPEG photos stay
    /// JPEG), its article cut into sections, the title from the front matter
    /// of `markdown`, else the first heading, else `fallbackTitle`. The
    /// archive is built on a worker thread and replaces the file whole. A
    /// picture that cannot be captured is left out and its description shown
    /// in its place. The `epub` page is closed on every way out.
    void writeEPUB(const std::filesystem::path& destination, std::string markdown, std::string fallbackTitle,
                   WriteCallback done);

    /// How many times the PNG was captured; for tests.
    int pngCaptureCount() const { return pngCaptures_; }

    /// Ends the session for good; harmless twice.
    void close();
    bool isClosed() const { return closed_; }

    /// The snapshot, for the writers.
    const std::string& html() const { return html_; }
    const std::vector<std::string>& mermaidSources() const { return mermaidSources_; }
    double previewWidth() const { return previewWidth_; }
    double previewHeight() const { return previewHeight_; }
    double previewZoom() const { return previewZoom_; }
    bool previewIsDark() const { return previewIsDark_; }

    /// The web view of `format`'s page when it is registered and ready.
    WebKitWebView* pageView(Format format) const;

    struct Page;

    /// The width of every page but the `png` one, in CSS pixels.
    static constexpr double kFixedBookWidth() { return 900; }

private:
    DocumentExportSession() = default;
    void startPage(Format format, Page& page);
    void runSteps(Format format, std::shared_ptr<Page> page, std::size_t step);
    void finishPage(Format format, const std::shared_ptr<Page>& page, std::optional<ExportError> error);
    void discardPage(Format format, const std::shared_ptr<Page>& page);
    void capturePNG(WebKitWebView* view);
    void finishPNG(std::variant<std::string, ExportError> bytes);
    struct PaperJob {
        PaperLayout layout;
        std::vector<PageCallback> waiters;
    };
    void runPaperJob();
    void finishPaperJob(std::variant<WebKitWebView*, ExportError> result);
    struct BookExport;
    void captureBookPictures(std::shared_ptr<BookExport> book, WebKitWebView* view);
    void finishBook(std::shared_ptr<BookExport> book, WebKitWebView* view, nlohmann::json pictureResults);
    void endBook(const std::shared_ptr<BookExport>& book, std::optional<ExportError> error);
    void writePNGBytes(const std::filesystem::path& destination, const WriteCallback& done);
    GtkWindow* hiddenWindow();

    Dependencies dependencies_;
    WebKitWebView* preview_ = nullptr;  // a reference is held
    std::string html_;
    std::vector<std::string> mermaidSources_;
    std::optional<std::string> baseURL_;
    double previewWidth_ = 0;
    double previewHeight_ = 0;
    double previewZoom_ = 1;
    bool previewIsDark_ = false;
    std::map<Format, std::shared_ptr<Page>> pages_;
    GtkWindow* window_ = nullptr;
    bool closed_ = false;
    std::deque<PaperJob> paperJobs_;
    bool paperRunning_ = false;
    std::optional<PaperLayout> paperLayout_;
    std::optional<std::string> pngBytes_;
    std::vector<std::pair<std::filesystem::path, WriteCallback>> pngWaiters_;
    int pngCaptures_ = 0;
};

}  // namespace sorvane::exporting
