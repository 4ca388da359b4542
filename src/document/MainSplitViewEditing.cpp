#include "document/MainSplitViewController.h"

#include "document/core/ScrollProgress.h"
#include "document/popups/PreviewPopups.h"

namespace sorvane::document {

editor::EditorViewController& MainSplitViewController::enterEditMode(
    const std::string& markdown, const std::optional<std::filesystem::path>& folder, bool autofocus) {
    if (!editor_) {
        editor_ = std::make_unique<editor::EditorViewController>();
        editor_->popups = popups::PreviewPopups::shared();
        content_->installEditor(editor_->view());
    }
    // Mapped but unseen while preparing: WebKit holds back the frames of an
    // unmapped view, and the page reports "ready" from one.
    setEditorShown(false);
    editor_->view().set_visible(true);
    const auto token = editorTransitions_.advance();
    isEditorPreparing_ = true;
    isEditorExiting_ = false;
    const auto metrics = content_->previewViewController().scrolling().currentScrollMetrics();
    const double progress = scrollProgress(metrics.offset, metrics.visibleHeight, metrics.documentHeight);
    auto weak = std::weak_ptr(self_);
    editor_->events.editorDidBecomeReady = [this, weak, token, autofocus, progress] {
        // "ready" also follows every later in-place load; only the entry
        // that is still current positions and reveals the editor.
        if (!editorTransitions_.isCurrent(token) || !isEditorPreparing_) return;
        // A page that was just loaded shows its top already; the scroll
        // would only wait for two frames.
        if (progress <= 0) {
            revealEditor(autofocus);
            return;
        }
        editor_->setScrollPosition(progress, std::nullopt, [weak, token, autofocus](bool) {
            auto strong = weak.lock();
            auto* self = strong ? *strong : nullptr;
            if (!self || !self->editorTransitions_.isCurrent(token) || !self->isEditorPreparing_) return;
            self->revealEditor(autofocus);
        });
    };
    editor_->load(markdown, folder);
    return *editor_;
}

void MainSplitViewController::revealEditor(bool autofocus) {
    isEditorPreparing_ = false;
    isEditorVisible_ = true;
    setEditorShown(true);
    content_->layoutOverlays();
    if (autofocus) editor_->focusEditor();
    if (onLiveMetadataNeedsRefresh) onLiveMetadataNeedsRefresh();
}

void MainSplitViewController::setEditorShown(bool shown) {
    // Never quite 0: GTK skips drawing a fully transparent child, and WebKit
    // then runs no animation frames, on which the page's scroll waits. GTK
    // keeps opacity in steps of 1/255; 0.01 is two of them, unseen.
    editor_->view().set_opacity(shown ? 1.0 : 0.01);
    editor_->view().set_can_target(shown);
    editor_->view().set_can_focus(shown);
}

void MainSplitViewController::exitEditMode(bool, editor::EditorExitSteps steps) {
    auto run = [](const std::function<void()>& step) {
        if (step) step();
    };
    if (!editor_ || !isEditing()) {
        run(steps.render);
        run(steps.chrome);
        run(steps.final);
        return;
    }
    editorTransitions_.advance();
    isEditorPreparing_ = false;
    isEditorExiting_ = true;
    run(steps.render);
    setEditorShown(false);
    editor_->view().set_visible(false);
    isEditorVisible_ = false;
    isEditorExiting_ = false;
    run(steps.chrome);
    run(steps.final);
}

}  // namespace sorvane::document
