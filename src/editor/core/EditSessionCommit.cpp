#include "editor/core/EditSession.h"

#include "editor/core/EditorDiskCheck.h"

#include <algorithm>
#include <utility>

namespace sorvane::editor {

void EditSession::requestEditorCommit(bool exitAfterCommit, Completion completion) {
    if (exitAfterCommit) pendingCommitShouldExit_ = true;
    if (completion) pendingCompletions_.push_back(std::move(completion));
    if (inFlight_) {
        pendingCommitRequested_ = true;
        return;
    }
    performEditorCommit();
}

void EditSession::performEditorCommit() {
    ++statistics_.started;
    statistics_.mostAtOnce = std::max(statistics_.mostAtOnce, statistics_.started - statistics_.finished);
    const bool exitAfterCommit = std::exchange(pendingCommitShouldExit_, false);
    auto& window = services_.window;
    if (!window.hasSplitView()) {
        finishEditorCommit(false);
        return;
    }
    auto* editor = window.activeEditor();
    if (!window.isEditing() && draft_) {
        commitEditorMarkdown(*draft_, nullptr, 0, true, exitAfterCommit);
    } else if (window.isEditing() && editor) {
        const std::int64_t expectedRevision = revision_;
        inFlight_ = true;
        editor->getMarkdown(guarded([this, editor, expectedRevision, exitAfterCommit](std::optional<std::string> text) {
            if (!text) {
                services_.prompts.beep();
                finishEditorCommit(false);
                return;
            }
            commitEditorMarkdown(*text, editor, expectedRevision, false, exitAfterCommit);
        }));
    } else {
        // Nothing to commit. Clearing the flag here ends the chain: left set,
        // the manual-save rule below would commit again and again.
        inFlight_ = true;
        clearUnsavedEditorChanges();
        finishEditorCommit(true);
    }
}

void EditSession::commitEditorMarkdown(const std::string& markdown, EditSessionEditorPort* editor,
                                       std::int64_t expectedRevision, bool ignoresRevision, bool exitAfterCommit) {
    inFlight_ = true;
    auto applyOutcome = [this, markdown, editor, expectedRevision, ignoresRevision,
                         exitAfterCommit](EditorSaveOutcome outcome) {
        applyEditorSaveOutcome(outcome, markdown, editor, expectedRevision, ignoresRevision, exitAfterCommit);
    };
    if (!currentFileURL_) {
        presentNewFileSavePanel(markdown, guarded(std::move(applyOutcome)));
        return;
    }
    const std::optional<std::string>& checkBaseline = baseline_ ? baseline_ : currentMarkdown_;
    const auto state = diskState(checkBaseline);
    // The decision rests on the text, not on the unsaved flag: a change the
    // page failed to report must still reach the disk, never end as a save
    // that wrote nothing.
    if (!checkBaseline || !editorTextsEqual(markdown, *checkBaseline)) {
        saveMarkdown(markdown, state, guarded(std::move(applyOutcome)));
        return;
    }
    if (state.kind == EditorDiskState::Kind::changed) {
        adoptDiskMarkdown(state.diskText, editor, exitAfterCommit);
        return;
    }
    if (ignoresRevision || revision_ == expectedRevision) clearUnsavedEditorChanges();
    if (state.kind != EditorDiskState::Kind::unchanged) {
        // Removed or unreadable: the verified save asks before recreating it.
        saveMarkdown(markdown, state, guarded(std::move(applyOutcome)));
        return;
    }
    if (unsaved_) {
        if (exitAfterCommit) pendingCommitShouldExit_ = true;
        finishEditorCommit(true);
    } else if (exitAfterCommit) {
        leaveEditMode(false, false, false, [this] { finishEditorCommit(true); });
    } else {
        finishEditorCommit(true);
    }
}

void EditSession::applyEditorSaveOutcome(const EditorSaveOutcome& outcome, const std::string& markdown,
                                         EditSessionEditorPort* editor, std::int64_t expectedRevision,
                                         bool ignoresRevision, bool exitAfterCommit) {
    switch (outcome.kind) {
    case EditorSaveOutcome::Kind::notSaved:
        finishEditorCommit(false);
        return;
    case EditorSaveOutcome::Kind::reloaded:
        adoptDiskMarkdown(outcome.diskText, editor, exitAfterCommit);
        return;
    case EditorSaveOutcome::Kind::saved:
        break;
    }
    currentMarkdown_ = markdown;
    if (currentFileURL_) services_.window.storeInDocument(markdown, currentFileURL_);
    draft_.reset();
    // An open editor stays open until the leave below, also when text typed
    // meanwhile keeps the chain going: what was written is what its later
    // commits, and leaving it, compare with.
    if (services_.window.isEditing()) {
        baseline_ = markdown;
    } else {
        baseline_.reset();
    }
    if (ignoresRevision || revision_ == expectedRevision) {
        clearUnsavedEditorChanges();
        computeLiveMetadata(markdown, currentFileURL_, revision_, refreshSession_.current());
    }
    if (unsaved_) {
        if (exitAfterCommit) pendingCommitShouldExit_ = true;
        finishEditorCommit(true);
    } else if (exitAfterCommit) {
        baseline_.reset();
        leaveEditMode(true, false, false, [this] { finishEditorCommit(true); });
    } else {
        finishEditorCommit(true);
    }
}

void EditSession::adoptDiskMarkdown(const std::string& diskMarkdown, EditSessionEditorPort* editor,
                                    bool exitAfterCommit) {
    cancelPendingInspectorRefresh();
    currentMarkdown_ = diskMarkdown;
    draft_.reset();
    if (services_.window.isEditing()) {
        baseline_ = diskMarkdown;
    } else {
        baseline_.reset();
    }
    revision_ = 0;
    clearUnsavedEditorChanges();
    if (currentFileURL_) {
        services_.window.storeInDocument(diskMarkdown, currentFileURL_);
        if (!exitAfterCommit) services_.window.render(diskMarkdown, currentFileURL_);
    }
    if (!exitAfterCommit && editor) editor->load(diskMarkdown, assetFolder());
    if (unsaved_) {
        if (exitAfterCommit) pendingCommitShouldExit_ = true;
        finishEditorCommit(true);
    } else if (exitAfterCommit) {
        baseline_.reset();
        leaveEditMode(true, false, false, [this] { finishEditorCommit(true); });
    } else {
        finishEditorCommit(true);
    }
}

void EditSession::finishEditorCommit(bool succeeded) {
    ++statistics_.finished;
    // While the chain goes on, the commit counts as running until the next
    // one starts, so a request in between joins instead of starting another.
    if (pendingCommitRequested_) {
        pendingCommitRequested_ = false;
        // The queued commit is the user's own, never an automatic one.
        performingAutomaticSave_ = false;
        post([this] { performEditorCommit(); });
        return;
    }
    if (succeeded) {
        if (pendingCommitShouldExit_) {
            scheduleAutoSave();
            post([this] { performEditorCommit(); });
            return;
        }
        if (!unsaved_) {
            cancelAutoSave();
        } else if (performingAutomaticSave_) {
            scheduleAutoSave();
        } else {
            // Typing during a manual save: keep saving until clean.
            scheduleAutoSave();
            post([this] { performEditorCommit(); });
            return;
        }
    } else if (unsaved_) {
        scheduleAutoSave();
    } else {
        cancelAutoSave();
    }
    inFlight_ = false;
    pendingCommitRequested_ = false;
    pendingCommitShouldExit_ = false;
    for (auto& completion : std::exchange(pendingCompletions_, {}))
        if (completion) completion(succeeded);
}

}  // namespace sorvane::editor
