#include "document/SplitViewEditModePorts.h"

#include "editor/core/EditorDecoders.h"
#include "editor/core/EditorPageCalls.h"

#include <glibmm/main.h>

#include <webkit/webkit.h>


namespace sorvane::document {

using preview::interaction::FindResult;
using preview::interaction::SourceScrollAnchor;

namespace {

nlohmann::json parsedAnswer(const std::optional<std::string>& json) {
    if (!json) return nullptr;
    auto value = nlohmann::json::parse(*json, nullptr, false);
    return value.is_discarded() ? nlohmann::json() : value;
}

}  // namespace

// ---- Preview ------------------------------------------------------------------

PreviewPaneEditModePort::PreviewPaneEditModePort(ContentViewController& pane) : pane_(pane) {
    pane_.contentDidUpdate = [this] { restorePendingAnchor(); };
    pane_.contentUpdateSent = [this] { restorePendingAnchor(); };
}

PreviewPaneEditModePort::~PreviewPaneEditModePort() {
    pane_.contentDidUpdate = {};
    pane_.contentUpdateSent = {};
}

double PreviewPaneEditModePort::pageZoom() const { return pane_.webView().pageZoom(); }

preview::interaction::ScrollMetrics PreviewPaneEditModePort::scrollMetrics() const {
    return pane_.scrolling().currentScrollMetrics();
}

void PreviewPaneEditModePort::sourceScrollAnchor(double documentY,
                                                 std::function<void(std::optional<SourceScrollAnchor>)> reply) {
    pane_.scrolling().sourceScrollAnchor(documentY, std::move(reply));
}

void PreviewPaneEditModePort::setPendingScrollAnchor(std::optional<SourceScrollAnchor> anchor,
                                                     std::function<void()> restored) {
    pendingPreviewScrollAnchor_ = anchor;
    pendingAnchorRestored_ = std::move(restored);
    renderGenerationAtPending_ = pane_.webView().renderGeneration();
}

void PreviewPaneEditModePort::restorePendingScrollAnchorUnlessRendering() {
    auto& view = pane_.webView();
    // A render asked for since, or one still on its way, reports back itself.
    if (!pendingPreviewScrollAnchor_ || view.renderGeneration() != renderGenerationAtPending_ || !view.currentMarkdown() ||
        !view.isShowing(*view.currentMarkdown(), view.currentAssetBase()))
        return;
    restorePendingAnchor();
}

void PreviewPaneEditModePort::restorePendingAnchor() {
    if (!pendingPreviewScrollAnchor_) return;
    const auto anchor = *pendingPreviewScrollAnchor_;
    pendingPreviewScrollAnchor_.reset();
    // Located and moved in one page call: right behind an in-place update it
    // runs before the page draws the new text. A gap means the editor showed
    // what lies above the first block, its top; the two pages pad their tops
    // differently. The scrolling layer drops its answer once the pane is
    // gone, and this port goes with the pane's split view.
    pane_.scrolling().scrollToSourcePosition(anchor.sourcePosition, anchor.topGap > 0, [this](std::optional<double>) {
        auto restored = std::move(pendingAnchorRestored_);
        pendingAnchorRestored_ = {};
        if (restored) restored();
    });
}

void PreviewPaneEditModePort::setShown(bool shown) {
    auto& view = pane_.view();
    view.set_opacity(shown ? 1.0 : 0.0);
    view.set_can_target(shown);
    view.set_can_focus(shown);
}

void PreviewPaneEditModePort::performInPageSearch(const std::string& query, bool backwards,
                                                  preview::interaction::SearchMode mode,
                                                  std::function<void(const FindResult&)> completion) {
    pane_.performInPageSearch(query, backwards, mode, std::move(completion));
}

void PreviewPaneEditModePort::clearInPageSearch(std::function<void()> done) { pane_.clearInPageSearch(std::move(done)); }

// ---- Editor ---------------------------------------------------------------------

EditorEditModePort::EditorEditModePort(editor::EditorViewController& editor) : editor_(editor) {}

void EditorEditModePort::setPresentation(EditorPresentation presentation) {
    auto& view = editor_.view();
    view.set_visible(true);
    switch (presentation) {
    case EditorPresentation::hidden: view.set_opacity(0.0); break;
    // Never quite 0 while it loads: GTK skips drawing a fully transparent
    // child, WebKit then runs no animation frames, and the page's scroll to
    // the reading position waits for two of them. GTK keeps opacity in steps
    // of 1/255; 0.01 is two of them, unseen.
    case EditorPresentation::preparing: view.set_opacity(0.01); break;
    case EditorPresentation::shown: view.set_opacity(1.0); break;
    }
    const bool shown = presentation == EditorPresentation::shown;
    view.set_can_target(shown);
    view.set_can_focus(shown);
}

void EditorEditModePort::setPageZoom(double zoom) {
    if (editor_.webView() && zoom > 0) webkit_web_view_set_zoom_level(editor_.webView(), zoom);
}

void EditorEditModePort::load(const std::string& markdown, const std::optional<std::filesystem::path>& folder) {
    editor_.load(markdown, folder);
}

bool EditorEditModePort::loadedInPlace() const { return editor_.pageSession().hasLoadedEditorPage(); }

void EditorEditModePort::setReadyHandler(std::function<void()> ready) {
    editor_.events.editorDidBecomeReady = std::move(ready);
}

void EditorEditModePort::setScrollPosition(double progress, std::optional<std::pair<double, double>> anchor,
                                           std::function<void()> done) {
    editor_.setScrollPosition(progress, anchor, [done = std::move(done)](bool) {
        if (done) done();
    });
}

void EditorEditModePort::scrollAnchor(std::function<void(std::optional<SourceScrollAnchor>)> reply) {
    // Asked right as the text for leaving came back: the page gave its
    // position with it, and nothing moved in between.
    if (auto fetched = editor_.takeFetchedScrollAnchor()) {
        Glib::signal_idle().connect_once(
            [reply = std::move(reply), anchor = editor::decodeEditorScrollAnchor(*fetched)] { reply(anchor); },
            Glib::PRIORITY_DEFAULT);
        return;
    }
    editor_.evaluate(editor::readingAnchorCall(), [reply = std::move(reply)](std::optional<std::string> json) {
        reply(editor::decodeEditorScrollAnchor(parsedAnswer(json)));
    });
}

void EditorEditModePort::focus() { editor_.focusEditor(); }

void EditorEditModePort::scrollToSourceLine(std::int64_t line) { editor_.scrollToSourceLine(line); }

void EditorEditModePort::setFindCompletion(std::function<void(const FindResult&)> completion) {
    editor_.events.findCompletion = std::move(completion);
}

void EditorEditModePort::evaluateFind(const std::string& script, std::function<void(const nlohmann::json&)> reply) {
    editor_.evaluate(script, [reply = std::move(reply)](std::optional<std::string> json) {
        if (reply) reply(parsedAnswer(json));
    });
}

}  // namespace sorvane::document
