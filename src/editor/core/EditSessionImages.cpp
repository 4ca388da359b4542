/*
 * Commits text in two ways: through the usual editor commit after marking it unsaved, or by saving
 * given rewritten Markdown directly. The direct save shares the in-flight slot with editor
 * commits, so it waits and starts over while one is running. Once saved, the new text goes to the
 * session, the document, any active editor and the preview.
 */
#include "editor/core/EditSession.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace sorvane::editor {

void EditSession::pastedImageInserted() {
    setUnsavedEditorChanges(true);
    requestEditorCommit(false, {});
}

void EditSession::commitRewrittenMarkdown(std::string markdown,
                                          std::function<void(const EditorSaveOutcome&)> outcome) {
    // Heard once: from the save, or with notSaved when the session goes
    // first (its waiting completions are then called with false).
    auto report = std::make_shared<std::function<void(const EditorSaveOutcome&)>>(std::move(outcome));
    // The handler is swapped out before it is called, so a second call finds it empty and does
    // nothing.
    auto tell = [report](const EditorSaveOutcome& result) {
        if (auto heard = std::exchange(*report, {})) heard(result);
    };
    if (inFlight_) {
        // The weak pointer is tested before any member is used, because this completion may run
        // after the session is gone.
        requestEditorCommit(false, [alive = std::weak_ptr<char>(alive_), this, markdown, tell](bool) {
            if (alive.expired()) {
                tell(EditorSaveOutcome::notSaved());
                return;
            }
            commitRewrittenMarkdown(markdown, tell);
        });
        return;
    }
    ++statistics_.started;
    statistics_.mostAtOnce = std::max(statistics_.mostAtOnce, statistics_.started - statistics_.finished);
    inFlight_ = true;
    performingAutomaticSave_ = false;
    // Covers a session that ends early. After a normal save the real result has been told first,
    // so this call finds the handler empty.
    pendingCompletions_.push_back([tell](bool) { tell(EditorSaveOutcome::notSaved()); });

    const auto state = diskState(baseline_ ? baseline_ : currentMarkdown_);
    saveMarkdown(markdown, state, guarded([this, markdown, tell](EditorSaveOutcome result) {
        tell(result);
        switch (result.kind) {
        case EditorSaveOutcome::Kind::notSaved:
            rerenderCurrentMarkdown();
            finishEditorCommit(false);
            return;
        case EditorSaveOutcome::Kind::reloaded:
            adoptDiskMarkdown(result.diskText, services_.window.activeEditor(), false);
            return;
        case EditorSaveOutcome::Kind::saved:
            break;
        }
        currentMarkdown_ = markdown;
        services_.window.storeInDocument(markdown, currentFileURL_);
        if (auto* editor = services_.window.activeEditor()) {
            editor->replaceMarkdown(markdown);
            draft_.reset();
            baseline_ = markdown;
            revision_ = 0;
            clearUnsavedEditorChanges();
        }
        if (currentFileURL_) services_.window.render(markdown, currentFileURL_);
        finishEditorCommit(true);
    }));
}

}  // namespace sorvane::editor
