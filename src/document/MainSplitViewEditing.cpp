#include "document/MainSplitViewController.h"

namespace sorvane::document {

editor::EditorViewController& MainSplitViewController::enterEditMode(
    const std::string& markdown, const std::optional<std::filesystem::path>& folder, bool autofocus) {
    if (!editor_) {
        editor_ = std::make_unique<editor::EditorViewController>();
        content_->installEditor(editor_->view());
    }
    // Mapped but unseen while preparing: WebKit holds back the frames of an
    // unmapped view, and the page reports "ready" from one.
    setEditorShown(false);
    editor_->view().set_visible(true);
    const auto token = editorTransitions_.advance();
    isEditorPreparing_ = true;
    isEditorExiting_ = false;
    editor_->events.editorDidBecomeReady = [this, token, autofocus] {
        // "ready" also follows every later in-place load; only the entry
        // that is still current reveals the editor.
        if (!editorTransitions_.isCurrent(token) || !isEditorPreparing_) return;
        isEditorPreparing_ = false;
        isEditorVisible_ = true;
        setEditorShown(true);
        content_->layoutOverlays();
        if (autofocus) editor_->focusEditor();
        if (onLiveMetadataNeedsRefresh) onLiveMetadataNeedsRefresh();
    };
    editor_->load(markdown, folder);
    return *editor_;
}

void MainSplitViewController::setEditorShown(bool shown) {
    editor_->view().set_opacity(shown ? 1.0 : 0.0);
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
