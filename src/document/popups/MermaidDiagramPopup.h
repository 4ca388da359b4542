#pragma once

#include "document/popups/WeakWindowRef.h"
#include "document/popups/core/WheelZoomBatch.h"
#include "platform/concurrency/Clock.h"
#include "platform/concurrency/GLibMainLoop.h"

#include <gtkmm/window.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace sorvane::document::popups {

/// The pop-out panel that shows one rendered Mermaid diagram on its own
/// page, sized to the screen, zoomed around the pointer with the wheel or
/// touchpad, panned by dragging and fitted again with the space bar.
///
/// One panel and web view, made on the first show and kept across closes; a
/// new diagram replaces the old one in the same panel. The web view stays
/// transparent until its page has fitted the diagram and drawn it. The page
/// may load nothing and navigate nowhere: the panel allows only its own
/// loads. A load that fails, whose web process ends, or that has not
/// finished after the load limit closes the panel and reports the error.
/// Main thread only.
class MermaidDiagramPopup {
public:
    struct Dependencies {
        /// Timers for the load limit, firing on the main thread; the default
        /// main context's when null.
        concurrency::Clock* clock = nullptr;
        /// Tells the user that a diagram could not be shown; a message dialog
        /// when empty. `parent` is the window that asked, if any.
        std::function<void(Gtk::Window* parent, const std::string& message)> presentError;
    };

    /// How long a page may take to load, fit and draw.
    static constexpr std::chrono::seconds kLoadLimit{10};

    MermaidDiagramPopup();
    explicit MermaidDiagramPopup(Dependencies dependencies);
    ~MermaidDiagramPopup();
    MermaidDiagramPopup(const MermaidDiagramPopup&) = delete;
    MermaidDiagramPopup& operator=(const MermaidDiagramPopup&) = delete;

    /// The application's one popup, made on first use.
    static MermaidDiagramPopup& shared();

    /// Shows `svg` (the markup of one rendered svg element) in the panel,
    /// titled after `heading`, on the monitor of `parent` (may be null).
    /// An empty `svg` does nothing.
    void show(const std::string& svg, const std::optional<std::string>& heading, Gtk::Window* parent);

    // ---- State, for hosts and tests -------------------------------------

    /// The panel and its web view; null before the first show.
    Gtk::Window* panel() const { return panel_.get(); }
    WebKitWebView* webView() const { return webView_; }
    /// A page whose fitting and drawing may still reveal the web view.
    bool isLoading() const { return pendingGeneration_.has_value(); }
    /// The panel is open and its diagram fitted and drawn.
    bool isShown() const;

    /// Called with every zoom script sent to the page.
    std::function<void(const std::string& script)> zoomScriptEvaluated;

    /// What the web view's callbacks reach the popup through.
    struct Shared;

private:

    void ensurePanel();
    void loadPage(const std::string& svg);
    void loadOwnHTML(const std::string& html);
    void pageDidFinishLoading();
    void finishReveal(std::uint64_t generation);
    void failLoad(std::uint64_t generation, const std::string& message);
    void panelDidClose();
    bool handleScroll(double dy);
    void flushPendingZoom();
    void evaluate(const std::string& script);

    Dependencies dependencies_;
    std::unique_ptr<concurrency::GLibMainLoop> ownLoop_;
    std::unique_ptr<Gtk::Window> panel_;
    sigc::connection hideConnection_;
    WebKitWebView* webView_ = nullptr;  // owned by the panel
    WeakWindowRef requestingWindow_;
    /// Counts the pages this popup loads; the one it still waits for.
    std::uint64_t generation_ = 0;
    std::optional<std::uint64_t> pendingGeneration_;
    /// Between starting a load of its own and that load's commit, the
    /// popup lets the web view's navigation to the page's address (about:blank)
    /// through; every other navigation is refused.
    bool isAwaitingOwnLoad_ = false;
    GtkEventControllerScroll* scrollController_ = nullptr;  // owned by the web view
    concurrency::Clock::TimerId loadLimitTimer_ = 0;
    WheelZoomBatch wheel_;
    double pointerX_ = 0;
    double pointerY_ = 0;
    std::shared_ptr<Shared> shared_;
};

}  // namespace sorvane::document::popups
