#pragma once

#include "platform/concurrency/MainLoop.h"
#include "platform/concurrency/TaskHandle.h"
#include "preview/interaction/PreviewLinkHandler.h"
#include "preview/interaction/PreviewScrolling.h"
#include "preview/webview/MarkdownWebView.h"
#include "workspace/reader/WorkspaceLinkRouting.h"
#include "workspace/reader/WorkspaceReadingBridge.h"
#include "workspace/state/WorkspaceReaderRenderRequest.h"
#include "workspace/state/WorkspaceState.h"

#include <gtkmm/popover.h>
#include <gtkmm/widget.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sorvane::workspace::ui {

/// The reader of the workspace window: one MarkdownWebView with the page's
/// margins taken away, rendered again only when what it shows changed, and
/// with a workspace its two bridges: local links open in the workspace (and
/// rest into a preview popover), and the reading bridge restores and saves
/// the position and draws the annotations. Without a workspace (sample
/// text) it renders and reports its height only.
///
/// Main thread. Owned by its host, which calls update() at every change of
/// what it shows and dismantle() before letting it go.
class WorkspaceNativeReader : public std::enable_shared_from_this<WorkspaceNativeReader> {
public:
    /// The card a link preview shows for `fileID`; `open` opens the file and
    /// closes the popover.
    using LinkPreviewFactory = std::function<Gtk::Widget*(const std::shared_ptr<WorkspaceState>& state,
                                                          const std::string& fileID, std::function<void()> open)>;
    /// What the reader shows, given again at every update.
    struct Content {
        std::string markdown;
        std::optional<std::filesystem::path> assetBaseURL;
        std::shared_ptr<WorkspaceState> workspace;
        std::string documentID;
        /// The content's height, at least 300 points.
        std::function<void(double)> onHeightChange;
    };

    /// The smallest height reported to the host.
    static constexpr double kMinimumHeight = 300;

    /// Makes the view and its scripts; with `withWorkspace` also both
    /// bridges (decided once: a later workspace binds, never attaches).
    /// The page never navigates away: a link the bridges leave alone (a web
    /// or mail address, another scheme, a heading of the page) goes through
    /// the preview's link handling, which `links` equips. Renders run on
    /// the interactive pool unless `dependencies` names their executor.
    static std::shared_ptr<WorkspaceNativeReader> create(preview::MarkdownWebView::Dependencies dependencies,
                                                         bool withWorkspace, LinkPreviewFactory previews = {},
                                                         preview::interaction::PreviewLinkHandler::Dependencies links = {});
    ~WorkspaceNativeReader();

    GtkWidget* widget() const { return view_->widget(); }
    preview::MarkdownWebView& view() { return *view_; }
    preview::interaction::PreviewScrolling& scrolling() { return *scrolling_; }
    WorkspaceReadingBridge& reading() { return *reading_; }
    /// The request of the render started last.
    const std::optional<WorkspaceReaderRenderRequest>& renderRequest() const { return renderRequest_; }
    /// The link preview shown last, when one is open.
    Gtk::Popover* linkPreview() const { return popover_.get(); }

    /// Set by the host: brings the reader column to the page's top, so a
    /// restored or revealed place inside the page is in view.
    std::function<void()> showPageTop;

    void update(const Content& content);
    /// Scrolls to the workspace's pending link fragment when it belongs to
    /// the shown document, consuming it.
    void revealPendingFragment();
    void dismantle();

private:
    class Surface;
    class Page;

    WorkspaceNativeReader(preview::MarkdownWebView::Dependencies dependencies, LinkPreviewFactory previews,
                          preview::interaction::PreviewLinkHandler::Dependencies links);
    void attachBridges();
    void handleLinkMessage(const nlohmann::json& body);
    void showPreview(const WorkspaceLinkTarget& target, const WorkspaceLinkMessage& message);
    void closePreview();
    void scrollToFragment(const std::string& fragment, bool consumingPending);
    void relayHeight(double height);
    void installInteractionMonitor();
    /// Replaces the page's reading layout and theme colour styles by the
    /// stored ones whenever those change.
    void followReaderLayout();
    void pushReaderLayout();
    void pushThemeColors();
    /// Loads the page again in full, to restore where it stands now.
    void reloadAtPlace();

    concurrency::MainLoop& main_;
    // Whether the view's renderer rewrites wiki links; set before each load.
    std::shared_ptr<std::atomic<bool>> rewritesInRender_ = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<preview::MarkdownWebView> view_;
    std::unique_ptr<preview::interaction::PreviewLinkHandler> links_;
    std::unique_ptr<preview::interaction::PreviewScrolling> scrolling_;
    std::unique_ptr<Surface> surface_;
    std::unique_ptr<Page> page_;
    std::shared_ptr<WorkspaceReadingBridge> reading_;
    LinkPreviewFactory previews_;
    bool bridgesAttached_ = false;
    gulong linkHandler_ = 0;
    std::weak_ptr<WorkspaceState> state_;
    std::string documentID_;
    std::function<void(double)> onHeightChange_;
    std::optional<WorkspaceReaderRenderRequest> renderRequest_;
    concurrency::TaskHandle renderTask_;
    std::unique_ptr<Gtk::Popover> popover_;
    std::uint64_t previewGeneration_ = 0;
    std::vector<std::pair<GtkWidget*, GtkEventController*>> monitors_;
    sigc::connection shutdown_;
    sigc::connection layoutChanged_;
    bool layoutPushPending_ = false;
    bool themePushPending_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace sorvane::workspace::ui
