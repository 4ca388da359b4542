// The preview pane's heading tracking, navigation targets and the editor's
// reading position.
#include "document/ContentViewController.h"

#include "platform/concurrency/WeakCallback.h"

#include <webkit/webkit.h>

namespace sorvane::document {

namespace {

// A change to this key in the standard defaults reaches updatePointerTracking(); a missing value
// reads as false.
constexpr std::string_view kOutlineFollowsPointerKey = "Sorvane.outlineFollowsPointer";
// Counted from the last request, not the first: height changes at 0, 20 and 40 ms lead to one
// refresh, at about 90 ms.
constexpr std::chrono::milliseconds kHeadingOffsetsRefreshDelay{50};

using WeakPane = std::weak_ptr<ContentViewController*>;

// The callbacks below hold the pane weakly, because the page, the timers and the defaults may call
// back after it is gone. Null means there is no pane left to act on. The pointer is good for the
// current call only and should not be stored.
ContentViewController* lockPane(const WeakPane& weak) {
    auto strong = weak.lock();
    return strong ? *strong : nullptr;
}

// The page as the target and anchor logic sees it; its answers come through
// the scrolling layer, which drops them once it is gone.
class ScrollingPagePort final : public PreviewPagePort {
public:
    // Keeps references only, so the web view and the scrolling layer must outlive the port.
    ScrollingPagePort(preview::MarkdownWebView& view, preview::interaction::PreviewScrolling& scrolling)
        : view_(view), scrolling_(scrolling) {}

    preview::interaction::ScrollMetrics currentScrollMetrics() const override {
        return scrolling_.currentScrollMetrics();
    }
    bool isDocumentHeightSettled() const override { return scrolling_.isDocumentHeightSettled(); }
    // Zoom is the one answer taken from the web view itself and not from the scrolling layer.
    double pageZoom() const override { return view_.pageZoom(); }
    void scrollToDocumentY(double y, double topInset, double duration) override {
        scrolling_.scrollToDocumentY(y, topInset, duration);
    }
    void documentYForFragment(const std::string& fragment,
                              std::function<void(std::optional<double>)> completion) override {
        scrolling_.documentYForFragment(fragment, std::move(completion));
    }
    void documentYForSourcePosition(double sourcePosition,
                                    std::function<void(std::optional<double>)> completion) override {
        scrolling_.documentYForSourcePosition(sourcePosition, std::move(completion));
    }

private:
    preview::MarkdownWebView& view_;
    preview::interaction::PreviewScrolling& scrolling_;
};

}  // namespace

// The order matters. The web view and scrolling layer must already exist, `page_` comes before the
// two objects built on `*page_`, and the callbacks are wired last because they use the tracker,
// the targets and the anchor without null checks.
void ContentViewController::setUpHeadingTracking() {
    auto& loop = *dependencies_.mainLoop;
    page_ = std::make_unique<ScrollingPagePort>(*webView_, *scrolling_);
    headingTracker_ = std::make_unique<HeadingTracker>(loop.clock());
    navigationTargets_ = std::make_shared<NavigationTargetApplier>(loop, loop.clock(), *page_);
    pendingScrollAnchor_ = std::make_shared<PendingScrollAnchor>(*page_);
    // The pane's own `activeHeadingDidChange` is looked up at each call, so it may be set or
    // replaced after this setup.
    headingTracker_->activeHeadingDidChange = [weak = WeakPane(self_)](std::optional<int> id) {
        auto* pane = lockPane(weak);
        if (pane && pane->activeHeadingDidChange) pane->activeHeadingDidChange(id);
    };
    wireHeadingTracking();
    // Defaults are optional. Without them nothing is watched and outlineFollowsPointer() stays
    // false.
    if (dependencies_.standardDefaults) {
        defaultsChanged_ = dependencies_.standardDefaults->changed().connect([weak = WeakPane(self_)](
                                                                                 const std::string& key) {
            auto* pane = lockPane(weak);
            if (pane && key == kOutlineFollowsPointerKey) pane->updatePointerTracking();
        });
    }
}

void ContentViewController::wireHeadingTracking() {
    const WeakPane weak(self_);
    // A new height can move every heading, so the offsets are read again after the delay. The
    // pending anchor and the navigation target are told at once, the anchor first, as both depend
    // on where things now lie in the page.
    webView_->heightDidChange = [weak](double) {
        auto* pane = lockPane(weak);
        if (!pane) return;
        pane->scheduleHeadingOffsetsRefresh();
        pane->pendingScrollAnchor_->apply();
        pane->navigationTargets_->heightDidChange();
    };
    webView_->scrollDidChange = [weak] {
        if (auto* pane = lockPane(weak))
            pane->headingTracker_->updateActiveHeading(pane->scrollState(), pane->outlineFollowsPointer());
    };
    webView_->pointerDocumentYDidChange = [weak](double pageY) {
        if (auto* pane = lockPane(weak)) pane->headingTracker_->pointerMoved(pageY, pane->outlineFollowsPointer());
    };
    // The position arrives later through a callback, so the inner lambda takes the weak handle and
    // locks it again; the `pane` locked here may be gone by then.
    webView_->fragmentLinkActivated = [weak](const std::string& fragment) {
        auto* pane = lockPane(weak);
        if (!pane) return;
        // A fragment that names nothing leaves the page where it is.
        pane->scrolling_->documentYForFragment(fragment, [weak](std::optional<double> y) {
            if (auto* pane = lockPane(weak)) pane->scrollToDocumentPosition(y);
        });
    };
}

// Built afresh from the live metrics and the zoom at each call, so the tracker compares headings
// with the current scroll position and not a stored one.
PreviewScrollState ContentViewController::scrollState() const {
    const auto metrics = scrolling_->currentScrollMetrics();
    return {metrics.offset, metrics.visibleHeight, metrics.documentHeight, webView_->pageZoom()};
}

bool ContentViewController::outlineFollowsPointer() const {
    return dependencies_.standardDefaults &&
           dependencies_.standardDefaults->boolValue(kOutlineFollowsPointerKey).value_or(false);
}

// Tells the anchor and the targets of the new document and clears the tracker, whose offsets
// belong to the old page. New offsets come only after didDisplayMarkdown() or a height change
// schedules a refresh.
void ContentViewController::willDisplayMarkdown() {
    pendingScrollAnchor_->documentDisplayed();
    navigationTargets_->documentDisplayed();
    resetHeadingTracking();
}

void ContentViewController::didDisplayMarkdown() { scheduleHeadingOffsetsRefresh(); }

void ContentViewController::scheduleHeadingOffsetsRefresh() {
    // Cancelling the earlier timer turns a burst of height changes into one read of the page.
    if (pendingHeadingOffsetsRefresh_) pendingHeadingOffsetsRefresh_->cancel();
    auto& loop = *dependencies_.mainLoop;
    pendingHeadingOffsetsRefresh_ =
        concurrency::runAfter(loop.executor(), loop.clock(), kHeadingOffsetsRefreshDelay, [weak = WeakPane(self_)] {
            if (auto* pane = lockPane(weak)) pane->refreshHeadingOffsets();
        });
}

// Offsets are answered asynchronously. Scroll state and the pointer setting are read when the
// answer comes, not when it is asked for, so a scroll in between is taken into account.
void ContentViewController::refreshHeadingOffsets() {
    scrolling_->headingOffsets([weak = WeakPane(self_)](std::vector<double> offsets) {
        auto* pane = lockPane(weak);
        if (!pane) return;
        pane->headingTracker_->setHeadingOffsets(std::move(offsets), pane->scrollState(),
                                                 pane->outlineFollowsPointer());
    });
}

void ContentViewController::resetHeadingTracking() { headingTracker_->reset(); }

void ContentViewController::pinHeading(int headingID) { headingTracker_->pinHeading(headingID, scrollState()); }

// No position means no scroll, which lets lookup results be passed straight in. Otherwise the
// target is scrolled to with the heading inset and duration.
void ContentViewController::scrollToDocumentPosition(std::optional<double> y) {
    if (y) scrolling_->scrollToDocumentY(*y, kHeadingScrollTopInset, kHeadingScrollDuration);
}

void ContentViewController::setPendingNavigationTarget(std::optional<NavigationScrollTarget> target) {
    navigationTargets_->setPendingTarget(std::move(target));
}

void ContentViewController::scrollToAnchor(const std::string& anchor) { navigationTargets_->scrollToAnchor(anchor); }

void ContentViewController::setPendingPreviewScrollAnchor(
    std::optional<preview::interaction::SourceScrollAnchor> anchor, std::function<void()> restored) {
    pendingScrollAnchor_->setPendingAnchor(std::move(anchor));
    // Replaces the callback of an earlier anchor, even when the new one is empty, so only the
    // latest caller hears of a restore.
    pendingScrollAnchor_->pendingAnchorRestored = std::move(restored);
}

// Sets the flag in the page to match the default. The script's result is not waited for. On
// turning off, the tracker also gets the current scroll state, as no more pointer positions are
// meant to drive the outline.
void ContentViewController::updatePointerTracking() {
    const bool follows = outlineFollowsPointer();
    const char* script = follows ? "window.velmoraPointerTracking = true;" : "window.velmoraPointerTracking = false;";
    // The length -1 tells WebKit that the script is null-terminated.
    webkit_web_view_evaluate_javascript(webView_->webView(), script, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!follows) headingTracker_->pointerTrackingDidTurnOff(scrollState());
}

}  // namespace sorvane::document
