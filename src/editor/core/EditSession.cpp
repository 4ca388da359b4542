/*
 * Holds the shown document's state and moves its text into and out of the editor. Entering gives
 * the window's editor the draft or the shown text and keeps a baseline; each reported change then
 * raises the revision, marks the text unsaved and restarts the autosave countdown. Leaving fetches
 * the text through a callback, compares it with the baseline to decide whether a draft remains,
 * stores it in the document and hands the window the steps that end the exit.
 */
#include "editor/core/EditSession.h"

#include "editor/core/EditSessionTexts.h"
#include "editor/core/EditorDiskCheck.h"

#include "app/core/FileUrls.h"
#include "preview/core/PreferenceAccessors.h"
#include "render/TaskCheckbox.h"

#include <utility>

namespace sorvane::editor {

EditSession::EditSession(EditSessionServices services) : services_(std::move(services)) {
    if (!services_.autoSaveInterval) services_.autoSaveInterval = [] { return preview::autoSaveInterval(); };
}

EditSession::~EditSession() {
    auto& clock = services_.main.clock();
    if (autoSaveTimer_) clock.cancel(*autoSaveTimer_);
    if (feedbackResetTimer_) clock.cancel(*feedbackResetTimer_);
    if (pendingRefresh_) clock.cancel(*pendingRefresh_);
    if (pendingComputationCancelled_) pendingComputationCancelled_->store(true);
    // Expires the guarded callbacks before the completions below run, so that an automatic save's
    // own completion does not start a failure timer on a session being destroyed.
    alive_.reset();
    // Callers wait on these (closing, quitting); a window that went away
    // cannot have saved.
    for (auto& completion : std::exchange(pendingCompletions_, {}))
        if (completion) completion(false);
}

void EditSession::post(std::function<void()> job) { services_.main.post(concurrency::MainJob(guarded(std::move(job)))); }

std::optional<std::filesystem::path> EditSession::assetFolder() const {
    if (!currentFileURL_) return std::nullopt;
    return currentFileURL_->parent_path();
}

// Two absent files match, an absent and a present one do not, and two paths are compared in
// standardized form.
bool EditSession::isStillCurrent(const std::optional<std::filesystem::path>& file) const {
    if (!file || !currentFileURL_) return !file && !currentFileURL_;
    return app::standardizedFileURL(*file) == app::standardizedFileURL(*currentFileURL_);
}

bool EditSession::canSave() const { return services_.window.isEditing() || unsaved_ || inFlight_; }

void EditSession::updateEditButton() {
    services_.window.setEditButton(editButtonState(services_.window.isEditing(), currentMarkdown_.has_value()));
}

// Acts when the flag changes; setting it again leaves a running countdown alone, which is why
// editorContentDidChange restarts the timer itself.
void EditSession::setUnsavedEditorChanges(bool unsaved) {
    if (unsaved_ == unsaved) return;
    unsaved_ = unsaved;
    if (unsaved) {
        scheduleAutoSave();
    } else if (!inFlight_) {
        // A running commit decides about the timer when it ends.
        cancelAutoSave();
    }
    updateSaveStatusSubtitle();
}

void EditSession::showDocument(std::optional<std::string> markdown, std::optional<std::filesystem::path> file) {
    currentMarkdown_ = std::move(markdown);
    currentFileURL_ = std::move(file);
    draft_.reset();
    baseline_.reset();
    revision_ = 0;
    // The setter would leave the timer running during a commit, so the flag is assigned directly.
    // The timer is then cancelled in either case, and clearAutoSaveFeedback redraws the subtitle
    // from the new flag.
    unsaved_ = false;
    cancelAutoSave();
    cancelPendingInspectorRefresh();
    clearAutoSaveFeedback();
    updateEditButton();
}

void EditSession::documentMoved(std::filesystem::path file) {
    currentFileURL_ = std::move(file);
    refreshLiveMetadataFromEditor();
}

// ---- Edit mode ---------------------------------------------------------------

void EditSession::toggleEditAction() {
    if (services_.window.isEditing()) {
        exitEditMode();
    } else {
        enterEditMode(false);
    }
}

void EditSession::enterEditMode(bool autofocus) {
    auto& window = services_.window;
    const std::optional<std::string>& text = draft_ ? draft_ : currentMarkdown_;
    if (!window.hasSplitView() || window.isEditing() || !text) {
        services_.prompts.beep();
        return;
    }
    auto& editor = window.enterEditMode(*text, assetFolder(), autofocus);
    cancelPendingInspectorRefresh();
    EditSessionEditorPort* editorPointer = &editor;
    window.installEditorCallbacks(
        editor, {guarded([this, editorPointer] { editorContentDidChange(*editorPointer); }),
                 guarded([this] { exitEditMode(); }),
                 guarded([this, editorPointer] { scheduleLiveMetadataRefresh(*editorPointer); })});
    // A baseline left from an earlier entry whose text was not written stays,
    // with its revision and flag, so unsaved text survives leaving and coming
    // back.
    if (!baseline_) {
        baseline_ = currentMarkdown_;
        revision_ = 0;
        clearUnsavedEditorChanges();
    }
    window.installFormattingBar();
    updateEditButton();
}

void EditSession::exitEditMode() {
    auto* editor = services_.window.activeEditor();
    if (!editor) return;
    // Nothing changes until the reply arrives, and a reply without text leaves the editor open
    // with a beep.
    editor->getMarkdownForExit(guarded([this](std::optional<std::string> markdown) { finishExitEditMode(markdown); }));
}

void EditSession::editorContentDidChange(EditSessionEditorPort& editor) {
    // A commit remembers this count when it asks for the text. If it was 4 then and is 5 when the
    // write ends, something was typed meanwhile, so the unsaved flag stays set.
    ++revision_;
    if (pendingComputationCancelled_) pendingComputationCancelled_->store(true);
    setUnsavedEditorChanges(true);
    // Pushes the save back with each change, since scheduleAutoSave keeps a timer that exists.
    // With an interval of 10 seconds, changes at 0 and 6 seconds lead to a save at 16, not at 10.
    cancelAutoSave();
    scheduleAutoSave();
    scheduleLiveMetadataRefresh(editor);
}

void EditSession::refreshLiveMetadataFromEditor() {
    auto* editor = services_.window.activeEditor();
    if (!services_.window.isEditing() || !editor) return;
    cancelPendingInspectorRefresh();
    scheduleLiveMetadataRefresh(*editor);
}

void EditSession::toggleTaskCheckbox(std::int64_t line, bool checked) {
    if (!services_.window.isEditing() && currentMarkdown_) {
        auto toggled = render::settingTaskCheckbox(*currentMarkdown_, line, checked);
        if (toggled && *toggled != *currentMarkdown_) {
            // The preview's own text serves as the baseline, as no editor is open to supply
            // another.
            auto state = diskState(currentMarkdown_);
            std::string markdown = std::move(*toggled);
            saveMarkdown(markdown, state, guarded([this, markdown](EditorSaveOutcome outcome) {
                applyCheckboxSaveOutcome(outcome, markdown);
            }));
            return;
        }
    }
    // The clicked box must show the state the file has again.
    rerenderCurrentMarkdown();
}

void EditSession::updateEditorDirtyState(bool keepUnsavedFlag) {
    if (!keepUnsavedFlag) clearUnsavedEditorChanges();
    if (!services_.window.hasFormattingBar()) updateEditButton();
}

void EditSession::finishExitEditMode(const std::optional<std::string>& markdown) {
    if (!markdown) {
        services_.prompts.beep();
        return;
    }
    draft_ = *markdown;
    currentMarkdown_ = *markdown;
    if (!baseline_) {
        // Without a baseline there is nothing to show that the text was saved, so it counts as
        // unsaved.
        setUnsavedEditorChanges(true);
    } else {
        // The text decides, not the earlier flag: a letter typed and deleted again gives the
        // baseline back, and no draft remains.
        setUnsavedEditorChanges(!editorTextsEqual(*markdown, *baseline_));
    }
    if (!unsaved_) {
        // Nothing of the user's is left in the editor: text another program
        // wrote meanwhile wins over the editor's copy of the old one.
        if (auto state = diskState(baseline_); state.kind == EditorDiskState::Kind::changed)
            currentMarkdown_ = std::move(state.diskText);
        // Dropped together, so the next entry takes the shown text as both content and new
        // baseline. Unsaved text keeps both, and enterEditMode resumes from the draft.
        draft_.reset();
        baseline_.reset();
    }
    // The document's text follows the editor; the file is not touched.
    services_.window.storeInDocument(*currentMarkdown_, currentFileURL_);
    // The comparison above has settled the flag, so it is kept; clearing it would let the window
    // close over an unsaved draft without asking.
    leaveEditMode(true, true, true, {});
}

void EditSession::leaveEditMode(bool renderPreview, bool keepUnsavedFlag, bool removeFormattingBar,
                                std::function<void()> completion) {
    auto& window = services_.window;
    if (!window.hasSplitView()) {
        // Nothing to leave; a commit waiting on this must still end.
        if (completion) completion();
        return;
    }
    window.detachEditorCallbacks();
    cancelPendingInspectorRefresh();
    EditorExitSteps steps;
    steps.render = guarded([this, renderPreview] {
        if (renderPreview && currentMarkdown_) services_.window.showInPreview(*currentMarkdown_, currentFileURL_);
    });
    steps.chrome = guarded([this, removeFormattingBar] {
        if (removeFormattingBar) services_.window.removeFormattingBar();
        updateEditButton();
    });
    if (completion) {
        steps.final = guarded([this, keepUnsavedFlag, completion = std::move(completion)] {
            // Must precede the completion: finishEditorCommit reads the flag, and finding it still
            // set could start another commit instead of ending the chain.
            if (!keepUnsavedFlag) clearUnsavedEditorChanges();
            if (!services_.window.hasFormattingBar()) updateEditButton();
            completion();
        });
    } else {
        steps.final = guarded([this, keepUnsavedFlag] { updateEditorDirtyState(keepUnsavedFlag); });
    }
    window.exitEditMode(renderPreview, std::move(steps));
}

}  // namespace sorvane::editor
