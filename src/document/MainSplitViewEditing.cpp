/*
 * Connects the preview, the source editor, the mode switcher and the find router. setUpEditMode
 * runs once, from the constructor, but only hands the switcher a factory: the editor and its port
 * stay null until the switcher calls it. Mode changes then go through the switcher, whose two
 * callbacks run the active find again on the side that has come into view.
 */
#include "document/MainSplitViewController.h"

#include "document/popups/PreviewPopups.h"

#include <glibmm/main.h>

namespace sorvane::document {

namespace {

using WeakSplitView = std::weak_ptr<MainSplitViewController*>;

// Gives null both when the split view is gone and when its destructor has begun, so callers need
// one test.
MainSplitViewController* lockSplitView(const WeakSplitView& weak) {
    auto strong = weak.lock();
    return strong ? *strong : nullptr;
}

}  // namespace

void MainSplitViewController::setUpEditMode() {
    auto& pane = content_->previewViewController();
    previewPort_ = std::make_unique<PreviewPaneEditModePort>(pane);
    switcher_ = std::make_unique<EditModeSwitcher>(mainLoop_, clock_, [this]() -> EditModeEditorPort& {
        editor_ = std::make_unique<editor::EditorViewController>();
        editor_->popups = popups::PreviewPopups::shared();
        // The port is built on the editor, so the editor has to exist first.
        editorPort_ = std::make_unique<EditorEditModePort>(*editor_);
        content_->installEditor(editor_->view());
        // A find bar may have been installed before there was an editor to tell about it.
        if (auto* bar = content_->findOverlay()) editor_->setFindOverlay(bar);
        return *editorPort_;
    });
    switcher_->installPreview(*previewPort_);
    findRouter_ = std::make_unique<FindRouter>(*switcher_, FindQueryStore::shared());
    switcher_->editorRevealed = [this] {
        content_->layoutOverlays();
        findRouter_->reapplyActiveFind();
        if (onLiveMetadataNeedsRefresh) onLiveMetadataNeedsRefresh();
    };
    switcher_->previewRestored = [this] { findRouter_->reapplyActiveFind(); };
    // A zoom change made in the preview reaches the editor too, shown or not.
    pane.zoomDidChange = [weak = WeakSplitView(self_)](double zoom) {
        auto* self = lockSplitView(weak);
        // Until edit mode is first entered there is no port, and the change goes no further.
        if (self && self->editorPort_) self->editorPort_->setPageZoom(zoom);
    };
}

editor::EditorViewController& MainSplitViewController::enterEditMode(
    const std::string& markdown, const std::optional<std::filesystem::path>& folder, bool autofocus) {
    switcher_->enterEditMode(markdown, folder, autofocus);
    // On first entry editor_ is filled by the factory, so the switcher must have run it before
    // returning.
    return *editor_;
}

void MainSplitViewController::exitEditMode(bool renderWanted, editor::EditorExitSteps steps) {
    switcher_->exitEditMode(renderWanted, std::move(steps));
}

void MainSplitViewController::selectHeading(std::int64_t index, std::int64_t sourceLine) {
    switch (headingSelectionTarget(switcher_->state())) {
    // The port is used unchecked: this target may only be chosen for states in which the editor
    // exists.
    case HeadingSelectionTarget::editor: editorPort_->scrollToSourceLine(sourceLine); return;
    case HeadingSelectionTarget::nothing: return;
    case HeadingSelectionTarget::preview: break;
    }
    auto& pane = content_->previewViewController();
    pane.pinHeading(int(index));
    pane.scrolling().documentYForHeadingIndex(int(index), [weak = WeakSplitView(self_)](std::optional<double> y) {
        // The position arrives through a callback, perhaps after the window has closed, so the
        // pane is looked up again here instead of being captured.
        auto* self = lockSplitView(weak);
        if (self) self->content_->previewViewController().scrollToDocumentPosition(y);
    });
}

void MainSplitViewController::performFind(const std::string& query, bool backwards,
                                          preview::interaction::SearchMode mode, FindRouter::Completion completion) {
    findRouter_->performFind(query, backwards, mode, std::move(completion));
}

void MainSplitViewController::reapplyActiveFind() { findRouter_->reapplyActiveFind(); }

void MainSplitViewController::scheduleLiveMetadataRefresh() {
    // After the pane has its new size, as the refresh reads what is shown.
    Glib::signal_idle().connect_once([weak = WeakSplitView(self_)] {
        auto* self = lockSplitView(weak);
        // Read when the idle runs, so a callback set after scheduling, such as during window
        // setup, is still called.
        if (self && self->onLiveMetadataNeedsRefresh) self->onLiveMetadataNeedsRefresh();
    });
}

}  // namespace sorvane::document
