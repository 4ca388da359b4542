#pragma once

#include "editor/core/EditSessionDiskPort.h"
#include "editor/core/EditSessionEditorPort.h"
#include "editor/core/EditSessionPromptPort.h"
#include "editor/core/EditSessionWindowPort.h"
#include "editor/core/EditorDiskState.h"
#include "editor/core/LiveRefreshWorker.h"

#include "platform/concurrency/Clock.h"
#include "platform/concurrency/Generation.h"
#include "platform/concurrency/MainLoop.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::editor {

/// What an edit session works with. Every reference must outlive the session.
struct EditSessionServices {
    concurrency::MainLoop& main;
    EditSessionWindowPort& window;
    EditSessionPromptPort& prompts;
    EditSessionDiskPort& disk;
    LiveRefreshWorker& worker;
    LiveMetadataBuilder buildLiveMetadata;
    /// The autosave interval, read each time a timer starts; nothing: never.
    /// Empty: preview::autoSaveInterval() of the standard defaults.
    std::function<std::optional<std::chrono::seconds>()> autoSaveInterval;
};

/// Counts of commits, for the Save item's state and for checks that commits
/// never overlap.
struct EditCommitStatistics {
    std::uint64_t started = 0;
    std::uint64_t finished = 0;
    std::uint64_t mostAtOnce = 0;
};

/// The edit session of one document window: the shown text and file, the
/// draft and baseline, the unsaved flag with its autosave timer and subtitle,
/// one commit chain that reads the editor's text, checks the file on disk
/// and writes it, the unsaved-changes prompt, and the live outline and
/// inspector refresh while typing.
///
/// Main thread only: every operation, every reply of a port and every timer
/// runs on `services.main`. Chain steps are posted to the loop, never called
/// from inside one another. Every completion is called exactly once, in the
/// order the requests were made; completions still waiting when the session
/// is destroyed are called with false. Replies, timers and answers that
/// arrive after the session is gone do nothing.
class EditSession {
public:
    using Completion = std::function<void(bool succeeded)>;

    explicit EditSession(EditSessionServices services);
    ~EditSession();
    EditSession(const EditSession&) = delete;
    EditSession& operator=(const EditSession&) = delete;

    // ---- The shown document ---------------------------------------------

    /// The window shows another document (after the unsaved-changes check):
    /// its text and file. What belonged to the previous one ends with it: the
    /// draft, baseline and unsaved flag (so no old text can be written into
    /// the new file), the autosave timer, the failure feedback and a pending
    /// live refresh. A save still running for the old file writes nothing.
    void showDocument(std::optional<std::string> markdown, std::optional<std::filesystem::path> file);
    /// The shown file got a new name or place (renamed or moved outside).
    void documentMoved(std::filesystem::path file);

    const std::optional<std::string>& currentMarkdown() const { return currentMarkdown_; }
    const std::optional<std::filesystem::path>& currentFileURL() const { return currentFileURL_; }
    const std::optional<std::string>& editorDraftMarkdown() const { return draft_; }
    const std::optional<std::string>& editorBaselineMarkdown() const { return baseline_; }
    std::int64_t editorChangeRevision() const { return revision_; }
    bool hasUnsavedEditorChanges() const { return unsaved_; }
    bool isEditorCommitInFlight() const { return inFlight_; }
    bool isPerformingAutomaticSave() const { return performingAutomaticSave_; }
    bool autoSaveFailed() const { return autoSaveFailed_; }
    bool hasAutoSaveTimer() const { return autoSaveTimer_.has_value(); }
    EditCommitStatistics commitStatistics() const { return statistics_; }

    /// The Save command is enabled: editing, unsaved text or a commit running.
    bool canSave() const;
    /// Closing or switching documents must ask first (unsaved or committing).
    bool needsUnsavedChangesCheck() const { return unsaved_ || inFlight_; }

    // ---- Edit mode ----------------------------------------------------------

    /// The Edit button: leaves while editing, else enters without focus.
    void toggleEditAction();
    /// Shows the editor with the draft or the shown text; beeps when there is
    /// no text, no split view, or an editor is already preparing, visible or
    /// leaving.
    void enterEditMode(bool autofocus);
    /// Reads the editor's text back and returns to the preview, keeping the
    /// text as a draft when it is unsaved. Nothing without an active editor.
    void exitEditMode();
    /// The editor's change report.
    void editorContentDidChange(EditSessionEditorPort& editor);
    /// Restarts the live refresh, after the shown file got a new name or place.
    void refreshLiveMetadataFromEditor();
    /// A task box clicked in the preview: saves the toggled text with the
    /// disk checks, or renders the stored text again.
    void toggleTaskCheckbox(std::int64_t line, bool checked);
    /// The split view's final exit step when no other was given.
    void updateEditorDirtyState(bool keepUnsavedFlag);

    // ---- Commits ------------------------------------------------------------

    /// Saves the editor's text (or the draft); `completion` gets true when the
    /// chain ended successfully. Requests made while a commit runs join it.
    /// A text that differs from the one known to be on disk always goes
    /// through the disk check and the write, whatever the unsaved flag says;
    /// an equal text writes nothing (and takes the disk text when another
    /// program changed the file). With nothing to commit the flag is cleared.
    void requestEditorCommit(bool exitAfterCommit, Completion completion);

    // ---- Pictures -----------------------------------------------------------

    /// A pasted picture's reference went into the editor: the text counts as
    /// unsaved and is saved at once (right after a commit that runs).
    void pastedImageInserted();
    /// Saves `markdown` (the editor's text with a picture's references
    /// rewritten) as a commit of its own, after any commit that runs, with the
    /// disk checks against the baseline. `outcome` hears how it ended before
    /// the session acts on it, so the caller can undo its file move first;
    /// then a saved text becomes the shown, stored, editor and baseline text,
    /// an unsaved one leaves everything as it was (the preview is rendered
    /// again) and a reloaded one takes the disk's text. `outcome` runs once,
    /// with notSaved also when the session ends before the save did.
    void commitRewrittenMarkdown(std::string markdown, std::function<void(const EditorSaveOutcome&)> outcome);

    // ---- Autosave ---------------------------------------------------------

    /// The interval setting changed: the timer of unsaved text starts over.
    void autoSaveIntervalDidChange();

    // ---- Unsaved-changes prompt ---------------------------------------------

    /// True when the caller may go on: the editor has been left and no unsaved
    /// text remains (saved or discarded). False: cancelled or failed.
    void confirmUnsavedChanges(Completion completion);
    /// The wrapper callers pass: on proceed without keeping the editor's
    /// chrome it removes the formatting bar and refreshes the Edit button.
    void finishUnsavedChangesCheck(bool proceed, bool keepsEditorChrome, const Completion& completion);

private:
    enum class UnsavedChoice { save, cancel, discard };
    using OutcomeHandler = std::function<void(EditorSaveOutcome)>;

    template <class F>
    auto guarded(F function) {
        return [alive = std::weak_ptr<char>(alive_), function = std::move(function)](auto&&... args) mutable {
            if (alive.lock()) function(std::forward<decltype(args)>(args)...);
        };
    }
    void post(std::function<void()> job);
    std::optional<std::filesystem::path> assetFolder() const;
    bool isStillCurrent(const std::optional<std::filesystem::path>& file) const;
    void updateEditButton();

    // Unsaved flag (each assignment that changes it moves the timer and subtitle).
    void setUnsavedEditorChanges(bool unsaved);
    void clearUnsavedEditorChanges() { setUnsavedEditorChanges(false); }

    // Commit chain.
    void performEditorCommit();
    void commitEditorMarkdown(const std::string& markdown, EditSessionEditorPort* editor, std::int64_t expectedRevision,
                              bool ignoresRevision, bool exitAfterCommit);
    void applyEditorSaveOutcome(const EditorSaveOutcome& outcome, const std::string& markdown,
                                EditSessionEditorPort* editor, std::int64_t expectedRevision, bool ignoresRevision,
                                bool exitAfterCommit);
    void adoptDiskMarkdown(const std::string& diskMarkdown, EditSessionEditorPort* editor, bool exitAfterCommit);
    void finishEditorCommit(bool succeeded);
    void finishExitEditMode(const std::optional<std::string>& markdown);
    void leaveEditMode(bool renderPreview, bool keepUnsavedFlag, bool removeFormattingBar,
                       std::function<void()> completion);

    // Saving with disk checks.
    EditorDiskState diskState(const std::optional<std::string>& baseline) const;
    void saveMarkdown(const std::string& markdown, const EditorDiskState& state, OutcomeHandler done);
    void writeMarkdownRequestingPermission(const std::string& markdown, const std::filesystem::path& file,
                                           OutcomeHandler done);
    void presentUnavailableFileAlert(EditorDiskState::Kind state, const std::string& markdown,
                                     const std::filesystem::path& file, OutcomeHandler done);
    void presentExternalEditConflict(const std::string& markdown, const std::string& diskMarkdown,
                                     const std::filesystem::path& file, OutcomeHandler done);
    void presentNewFileSavePanel(const std::string& markdown, OutcomeHandler done);
    void applyCheckboxSaveOutcome(const EditorSaveOutcome& outcome, const std::string& markdown);
    void rerenderCurrentMarkdown();

    // Autosave.
    void scheduleAutoSave();
    void cancelAutoSave();
    void autoSaveTimerDidFire(concurrency::Generation::Token id);
    void performAutomaticSave();
    void showAutoSaveFailure();
    void clearAutoSaveFeedback();
    void updateSaveStatusSubtitle();

    // Unsaved-changes prompt.
    void presentUnsavedChangesAlert(Completion completion);
    void handleUnsavedChangesChoice(UnsavedChoice choice, Completion completion);
    void discardEditorChanges(Completion completion);

    // Live refresh.
    void cancelPendingInspectorRefresh();
    void scheduleLiveMetadataRefresh(EditSessionEditorPort& editor);
    void runLiveMetadataRefresh(concurrency::Generation::Token tick, concurrency::Generation::Token session,
                                EditSessionEditorPort* editor);
    void computeLiveMetadata(const std::string& markdown, std::optional<std::filesystem::path> file, std::int64_t revision,
                             concurrency::Generation::Token session);
    void applyLiveMetadata(concurrency::Generation::Token session, std::int64_t revision,
                           const std::optional<std::filesystem::path>& file, LiveMetadata metadata);

    EditSessionServices services_;
    std::shared_ptr<char> alive_ = std::make_shared<char>();

    std::optional<std::string> currentMarkdown_;
    std::optional<std::filesystem::path> currentFileURL_;
    std::optional<std::string> draft_;
    std::optional<std::string> baseline_;
    bool unsaved_ = false;
    std::int64_t revision_ = 0;

    bool inFlight_ = false;
    bool pendingCommitRequested_ = false;
    bool pendingCommitShouldExit_ = false;
    std::vector<Completion> pendingCompletions_;
    bool performingAutomaticSave_ = false;
    EditCommitStatistics statistics_;

    std::optional<concurrency::Clock::TimerId> autoSaveTimer_;
    concurrency::Generation autoSaveTimerIDs_;
    concurrency::Generation::Token autoSaveTimerID_ = 0;  ///< 0: no timer
    bool autoSaveFailed_ = false;
    std::optional<concurrency::Clock::TimerId> feedbackResetTimer_;

    concurrency::Generation refreshSession_;
    std::optional<concurrency::Clock::TimerId> pendingRefresh_;
    concurrency::Generation refreshTicks_;
    concurrency::Generation::Token pendingRefreshTick_ = 0;  ///< 0: none due
    std::shared_ptr<std::atomic<bool>> pendingComputationCancelled_;
};

}  // namespace sorvane::editor
