#include "document/core/EditModeSwitcher.h"

#include "document/core/ScrollProgress.h"
#include "platform/concurrency/WeakCallback.h"

#include <cassert>

namespace sorvane::document {

using preview::interaction::SourceScrollAnchor;
using Token = concurrency::Generation::Token;

namespace {

using WeakSwitcher = std::weak_ptr<EditModeSwitcher*>;

EditModeSwitcher* lockSwitcher(const WeakSwitcher& weak) {
    auto strong = weak.lock();
    return strong ? *strong : nullptr;
}

void run(const std::function<void()>& step) {
    if (step) step();
}

void runAll(const editor::EditorExitSteps& steps) {
    run(steps.render);
    run(steps.chrome);
    run(steps.final);
}

}  // namespace

/// One exit under way; `finished` keeps its last steps to one run, whoever
/// gets there first (the preview's report, the fallback, or the switcher's end).
struct EditModeSwitcher::ExitRequest {
    editor::EditorExitSteps steps;
    bool renderWanted = true;
    bool finished = false;
    /// The exits queued behind this one, handed over when the switcher goes.
    std::deque<editor::EditorExitSteps> orphans;
};

HeadingSelectionTarget headingSelectionTarget(EditModeState state) {
    switch (state) {
    case EditModeState::editing: return HeadingSelectionTarget::editor;
    case EditModeState::preview: return HeadingSelectionTarget::preview;
    case EditModeState::preparing:
    case EditModeState::exiting: return HeadingSelectionTarget::nothing;
    }
    return HeadingSelectionTarget::nothing;
}

EditModeSwitcher::EditModeSwitcher(concurrency::MainLoop& loop, concurrency::Clock& clock,
                                   std::function<EditModeEditorPort&()> makeEditor)
    : loop_(loop), clock_(clock), makeEditor_(std::move(makeEditor)), self_(std::make_shared<EditModeSwitcher*>(this)) {}

EditModeSwitcher::~EditModeSwitcher() {
    *self_ = nullptr;
    anchorTimeout_.cancel();
    restoreFallback_.cancel();
    if (!runningExit_ || runningExit_->finished) return;
    // The window is closing mid-exit: what the exits still owe their caller
    // (controls, bookkeeping, a commit waiting to end) runs once this is gone.
    auto request = std::move(runningExit_);
    request->orphans = std::move(pendingExitCompletions_);
    loop_.post(concurrency::MainJob([request] {
        if (request->finished) return;
        request->finished = true;
        run(request->steps.chrome);
        run(request->steps.final);
        for (const auto& queued : request->orphans) {
            run(queued.chrome);
            run(queued.final);
        }
    }));
}

EditModeState EditModeSwitcher::state() const {
    if (isEditorExiting_) return EditModeState::exiting;
    if (isEditorVisible_) return EditModeState::editing;
    if (isEditorPreparing_) return EditModeState::preparing;
    return EditModeState::preview;
}

EditModeEditorPort& EditModeSwitcher::enterEditMode(const std::string& markdown,
                                                    const std::optional<std::filesystem::path>& folder,
                                                    bool autofocus) {
    if (isEditorExiting_ && editor_) return *editor_;
    if ((isEditorPreparing_ || isEditorVisible_) && editor_) {
        editor_->load(markdown, folder);
        // An editor still unseen takes the focus when it is revealed.
        if (autofocus && isEditorVisible_) editor_->focus();
        if (autofocus && isEditorPreparing_) shouldAutofocusEditor_ = true;
        return *editor_;
    }
    assert(preview_ && "Edit mode requested before the content view was installed");
    if (!editor_) {
        editor_ = &makeEditor_();
        editor_->setPresentation(EditorPresentation::hidden);
    }

    const double zoom = preview_->pageZoom() > 0 ? preview_->pageZoom() : 1.0;
    const auto metrics = preview_->scrollMetrics();
    const Token token = generation_.advance();
    isEditorPreparing_ = true;
    pendingSourceScrollAnchor_.reset();
    isSourceScrollAnchorResolved_ = false;
    isEditorDOMReady_ = false;
    editorScroll_ = EditorScroll::none;
    isEditorLoadedInPlace_ = false;
    // Under a point from the top is the top: a restored reading position
    // lands a fraction of a pixel off it.
    pendingPreviewScrollProgress_ =
        metrics.offset < 1 ? 0 : scrollProgress(metrics.offset, metrics.visibleHeight, metrics.documentHeight);
    shouldAutofocusEditor_ = autofocus;

    preview_->setPendingScrollAnchor(std::nullopt, {});
    preview_->setShown(true);
    editor_->setPresentation(EditorPresentation::preparing);
    const WeakSwitcher weak(self_);
    editor_->setReadyHandler([weak, token] {
        if (auto* self = lockSwitcher(weak)) self->editorBecameReady(token);
    });
    // Asked ahead of the load, whose text takes a while to go out: the
    // preview then answers before the window's next frame can hold the reply up.
    preview_->sourceScrollAnchor(metrics.offset / zoom, [weak, token](std::optional<SourceScrollAnchor> anchor) {
        if (auto* self = lockSwitcher(weak)) self->sourceAnchorResolved(token, anchor);
    });
    editor_->setPageZoom(zoom);
    editor_->load(markdown, folder);
    isEditorLoadedInPlace_ = editor_->loadedInPlace();
    anchorTimeout_.cancel();
    anchorTimeout_ = concurrency::runAfter(loop_.executor(), clock_, kAnchorTimeout, [weak, token] {
        if (auto* self = lockSwitcher(weak)) self->sourceAnchorTimedOut(token);
    });
    return *editor_;
}

bool EditModeSwitcher::isPreparingFor(Token token) const {
    return editor_ && generation_.isCurrent(token) && isEditorPreparing_;
}

void EditModeSwitcher::editorBecameReady(Token token) {
    if (!isPreparingFor(token)) return;
    editor_->setReadyHandler({});
    isEditorDOMReady_ = true;
    tryRevealEditor();
}

void EditModeSwitcher::sourceAnchorResolved(Token token, std::optional<SourceScrollAnchor> anchor) {
    // An answer after the wait ran out is too late: the editor may already be
    // moving to the scroll fraction, and a second move would show as a jump.
    if (!isPreparingFor(token) || isSourceScrollAnchorResolved_) return;
    anchorTimeout_.cancel();
    pendingSourceScrollAnchor_ = anchor;
    isSourceScrollAnchorResolved_ = true;
    tryRevealEditor();
}

void EditModeSwitcher::sourceAnchorTimedOut(Token token) {
    if (!isPreparingFor(token) || isSourceScrollAnchorResolved_) return;
    isSourceScrollAnchorResolved_ = true;
    tryRevealEditor();
}

void EditModeSwitcher::tryRevealEditor() {
    if (!isEditorPreparing_ || !isSourceScrollAnchorResolved_) return;
    // A page just loaded shows its top already: at the preview's top there is
    // nothing to move, and the page's scroll would wait for frames of the
    // whole new text first (and the reveal for a turn of a busy loop).
    if (pendingPreviewScrollProgress_ <= 0) {
        if (isEditorDOMReady_) revealEditor(generation_.current());
        return;
    }
    // Sent right behind a load into the live page, the scroll runs before the
    // page's "ready" and draws with it; into a page still being built, only
    // once it is ready.
    if (editorScroll_ == EditorScroll::none && (isEditorDOMReady_ || isEditorLoadedInPlace_)) scrollEditor();
    if (editorScroll_ != EditorScroll::done || !isEditorDOMReady_) return;
    const WeakSwitcher weak(self_);
    const Token token = generation_.current();
    // One loop turn later, so the page has drawn where it scrolled to.
    loop_.post(concurrency::MainJob([weak, token] {
        if (auto* self = lockSwitcher(weak)) self->revealEditor(token);
    }));
}

void EditModeSwitcher::scrollEditor() {
    editorScroll_ = EditorScroll::sent;
    // One try ahead of "ready"; should it miss, the next waits for it.
    if (!isEditorDOMReady_) isEditorLoadedInPlace_ = false;
    std::optional<std::pair<double, double>> anchor;
    if (pendingSourceScrollAnchor_) anchor.emplace(pendingSourceScrollAnchor_->sourcePosition, pendingSourceScrollAnchor_->topGap);
    const WeakSwitcher weak(self_);
    const Token token = generation_.current();
    editor_->setScrollPosition(pendingPreviewScrollProgress_, anchor, [weak, token] {
        if (auto* self = lockSwitcher(weak)) self->editorScrolled(token);
    });
}

void EditModeSwitcher::editorScrolled(Token token) {
    if (!isPreparingFor(token) || editorScroll_ != EditorScroll::sent) return;
    // Done before the page reported ready: it moved a page that the load then
    // replaced (an in-place load that failed builds a new one), so again.
    editorScroll_ = isEditorDOMReady_ ? EditorScroll::done : EditorScroll::none;
    tryRevealEditor();
}

void EditModeSwitcher::revealEditor(Token token) {
    if (!isPreparingFor(token)) return;
    preview_->setShown(false);
    editor_->setPresentation(EditorPresentation::shown);
    isEditorPreparing_ = false;
    isEditorVisible_ = true;
    if (editorRevealed) editorRevealed();
    if (shouldAutofocusEditor_) {
        shouldAutofocusEditor_ = false;
        editor_->focus();
    }
}

void EditModeSwitcher::exitEditMode(bool renderWanted, editor::EditorExitSteps steps) {
    if (isEditorExiting_) {
        pendingExitCompletions_.push_back(std::move(steps));
        return;
    }
    if (!editor_ || !(isEditorPreparing_ || isEditorVisible_)) {
        runAll(steps);
        return;
    }
    const Token token = generation_.advance();
    isEditorExiting_ = true;
    isEditorPreparing_ = false;
    anchorTimeout_.cancel();
    editor_->setReadyHandler({});
    auto request = std::make_shared<ExitRequest>();
    request->steps = std::move(steps);
    request->renderWanted = renderWanted;
    runningExit_ = request;
    const WeakSwitcher weak(self_);
    editor_->scrollAnchor([weak, request, token](std::optional<SourceScrollAnchor> anchor) {
        if (auto* self = lockSwitcher(weak)) self->finishExit(anchor, request, token);
    });
}

void EditModeSwitcher::finishExit(std::optional<SourceScrollAnchor> anchor, std::shared_ptr<ExitRequest> request,
                                  Token token) {
    if (!generation_.isCurrent(token) || request->finished) return;
    editor_->setReadyHandler({});
    pendingSourceScrollAnchor_.reset();
    isSourceScrollAnchorResolved_ = false;
    isEditorDOMReady_ = false;
    isEditorPreparing_ = false;
    isEditorVisible_ = false;
    shouldAutofocusEditor_ = false;

    const WeakSwitcher weak(self_);
    auto complete = [weak, request, token] {
        if (auto* self = lockSwitcher(weak)) self->completeExit(request, token);
    };
    if (anchor && request->renderWanted) {
        preview_->setPendingScrollAnchor(anchor, complete);
        restoreFallback_.cancel();
        restoreFallback_ = concurrency::runAfter(loop_.executor(), clock_, kAnchorRestoreFallback, complete);
        run(request->steps.render);
        preview_->restorePendingScrollAnchorUnlessRendering();
    } else {
        run(request->steps.render);
        complete();
    }
}

void EditModeSwitcher::completeExit(const std::shared_ptr<ExitRequest>& request, Token token) {
    if (!editor_ || !generation_.isCurrent(token) || isEditorPreparing_ || isEditorVisible_ || request->finished) return;
    request->finished = true;
    isEditorExiting_ = false;
    if (runningExit_ == request) runningExit_.reset();
    auto queued = std::move(pendingExitCompletions_);
    pendingExitCompletions_.clear();
    restoreFallback_.cancel();
    preview_->setPendingScrollAnchor(std::nullopt, {});
    editor_->setPresentation(EditorPresentation::hidden);
    preview_->setShown(true);
    if (previewRestored) previewRestored();
    run(request->steps.chrome);
    run(request->steps.final);
    // The editor is no longer shown, so each queued exit runs straight through.
    for (const auto& steps : queued) runAll(steps);
}

}  // namespace sorvane::document
