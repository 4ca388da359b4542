/*
 * Settles what becomes of unsaved edits before the caller goes on, handing one completion from
 * step to step. confirmUnsavedChanges picks the route: wait for a running save, ask at once,
 * compare the open editor's text with the baseline, or simply leave. The answer becomes an
 * UnsavedChoice, which handleUnsavedChangesChoice turns into a commit, a discard or a plain false.
 * Callbacks can run after the session is gone, so they test alive_ through a weak reference before
 * touching a member.
 */
#include "editor/core/EditSession.h"

#include "editor/core/EditSessionTexts.h"
#include "editor/core/EditorDiskCheck.h"

#include <memory>
#include <utility>

namespace sorvane::editor {

void EditSession::confirmUnsavedChanges(Completion completion) {
    if (inFlight_) {
        // Wait for the running save and the follow-up of the latest text; a
        // chain that saved everything only has to leave the editor.
        requestEditorCommit(false, [alive = std::weak_ptr<char>(alive_), this, completion](bool succeeded) {
            if (!alive.lock()) {
                completion(false);
                return;
            }
            handleUnsavedChangesChoice(succeeded ? UnsavedChoice::discard : UnsavedChoice::cancel, completion);
        });
        return;
    }
    if (unsaved_) {
        presentUnsavedChangesAlert(std::move(completion));
        return;
    }
    // An open editor may hold a change its page never reported; its text
    // decides, so that typed text is never dropped without asking.
    if (auto* editor = services_.window.activeEditor(); editor && baseline_) {
        editor->getMarkdown([alive = std::weak_ptr<char>(alive_), this, completion](std::optional<std::string> text) {
            if (!alive.lock()) {
                completion(false);
                return;
            }
            // The baseline is tested again because it can have been reset while the page was
            // answering. Canonically equal texts count as no change.
            if (text && baseline_ && !editorTextsEqual(*text, *baseline_)) {
                setUnsavedEditorChanges(true);
                presentUnsavedChangesAlert(completion);
                return;
            }
            discardEditorChanges(completion);
        });
        return;
    }
    discardEditorChanges(std::move(completion));
}

void EditSession::presentUnsavedChangesAlert(Completion completion) {
    // The caller hears false when the session is gone before the answer.
    auto pending = std::make_shared<Completion>(std::move(completion));
    auto answer = [alive = std::weak_ptr<char>(alive_), this, pending](std::size_t button) {
        if (!alive.lock()) {
            (*pending)(false);
            return;
        }
        // The indexes follow the button order of unsavedChangesAlert: 0 Save, 1 Cancel, 2 Don’t
        // Save. Any other index counts as cancel, which keeps the edits.
        const auto choice = button == 0   ? UnsavedChoice::save
                            : button == 2 ? UnsavedChoice::discard
                                          : UnsavedChoice::cancel;
        handleUnsavedChangesChoice(choice, *pending);
    };
    services_.prompts.presentAlert(unsavedChangesAlert(currentFileURL_), std::move(answer));
}

void EditSession::handleUnsavedChangesChoice(UnsavedChoice choice, Completion completion) {
    switch (choice) {
    case UnsavedChoice::save:
        requestEditorCommit(true, std::move(completion));
        return;
    case UnsavedChoice::discard:
        discardEditorChanges(std::move(completion));
        return;
    case UnsavedChoice::cancel:
        completion(false);
        return;
    }
}

void EditSession::discardEditorChanges(Completion completion) {
    const bool hadBaseline = baseline_.has_value();
    if (baseline_) {
        currentMarkdown_ = baseline_;
        if (currentFileURL_) services_.window.storeInDocument(*currentMarkdown_, currentFileURL_);
    }
    bool renderPreview = hadBaseline;
    // Another program's text on disk wins over the discarded one.
    if (auto state = diskState(baseline_ ? baseline_ : currentMarkdown_); state.kind == EditorDiskState::Kind::changed) {
        currentMarkdown_ = state.diskText;
        if (currentFileURL_) services_.window.storeInDocument(*currentMarkdown_, currentFileURL_);
        renderPreview = true;
    }
    // Reset only now, since the disk comparison above still needs the baseline.
    draft_.reset();
    baseline_.reset();
    clearUnsavedEditorChanges();
    auto pending = std::make_shared<Completion>(std::move(completion));
    // The caller hears true only once leaveEditMode runs this last callback, not when the discard
    // starts.
    leaveEditMode(renderPreview, false, false, [pending] { (*pending)(true); });
}

void EditSession::finishUnsavedChangesCheck(bool proceed, bool keepsEditorChrome, const Completion& completion) {
    // The window is brought up to date before the completion runs, so the caller finds it settled.
    // A refused check leaves the bar and button alone.
    if (proceed && !keepsEditorChrome) {
        services_.window.removeFormattingBar();
        updateEditButton();
    }
    if (completion) completion(proceed);
}

}  // namespace sorvane::editor
