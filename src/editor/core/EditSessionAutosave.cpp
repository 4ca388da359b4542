/*
 * Runs the autosave countdown and the short-lived failure notice in the window's subtitle. A timer
 * that comes due posts a job to the main loop, which requests an ordinary commit that does not
 * leave the editor; a failed one shows the notice until a second timer takes it back. Both timers
 * are checked again when their job runs, because cancelling cannot recall a job already posted.
 */
#include "editor/core/EditSession.h"

#include "editor/core/EditSessionTexts.h"

#include <chrono>

namespace sorvane::editor {
namespace {

constexpr auto kFailureFeedbackDuration = std::chrono::milliseconds(1500);

}  // namespace

void EditSession::updateSaveStatusSubtitle() { services_.window.setSubtitle(saveStatusSubtitle(unsaved_, autoSaveFailed_)); }

void EditSession::scheduleAutoSave() {
    // An existing timer keeps its deadline, so a caller that wants a fresh countdown must cancel
    // first.
    if (autoSaveTimer_ || !currentFileURL_ || !unsaved_) return;
    const auto interval = services_.autoSaveInterval();
    if (!interval) return;
    const auto id = autoSaveTimerIDs_.advance();
    autoSaveTimerID_ = id;
    auto& clock = services_.main.clock();
    auto fire = guarded([this, id] { autoSaveTimerDidFire(id); });
    auto& main = services_.main;
    // The clock's callback holds the loop, which outlives the session, and a guarded job, so it
    // never touches a destroyed session.
    autoSaveTimer_ = clock.schedule(clock.now() + *interval,
                                    [&main, fire]() mutable { main.post(concurrency::MainJob(std::move(fire))); });
}

void EditSession::cancelAutoSave() {
    if (autoSaveTimer_) services_.main.clock().cancel(*autoSaveTimer_);
    autoSaveTimer_.reset();
    autoSaveTimerID_ = 0;
}

void EditSession::autoSaveTimerDidFire(concurrency::Generation::Token id) {
    // A timer cancelled or replaced after it fired but before this ran.
    if (id == 0 || autoSaveTimerID_ != id) return;
    autoSaveTimer_.reset();
    autoSaveTimerID_ = 0;
    performAutomaticSave();
}

void EditSession::performAutomaticSave() {
    // A commit already running sets the timer again itself when it ends with text still unsaved.
    if (!unsaved_ || inFlight_ || !currentFileURL_) return;
    // Set before the request, because a commit can end within that call, as it does without a
    // split view, and its completion clears the flag.
    performingAutomaticSave_ = true;
    requestEditorCommit(false, guarded([this](bool succeeded) {
        performingAutomaticSave_ = false;
        if (!succeeded) showAutoSaveFailure();
    }));
}

void EditSession::showAutoSaveFailure() {
    auto& clock = services_.main.clock();
    if (feedbackResetTimer_) clock.cancel(*feedbackResetTimer_);
    autoSaveFailed_ = true;
    updateSaveStatusSubtitle();
    auto& main = services_.main;
    // Each failure gets its own reset; an earlier one that already fired
    // finds a newer timer in place and leaves it be.
    auto reset = std::make_shared<concurrency::Clock::TimerId>(0);
    // The timer's id is known once schedule returns, so the callback reads it through the shared
    // value filled in below.
    auto back = guarded([this, reset] {
        if (!feedbackResetTimer_ || *feedbackResetTimer_ != *reset) return;
        feedbackResetTimer_.reset();
        autoSaveFailed_ = false;
        updateSaveStatusSubtitle();
    });
    *reset = clock.schedule(clock.now() + kFailureFeedbackDuration,
                            [&main, back]() mutable { main.post(concurrency::MainJob(std::move(back))); });
    feedbackResetTimer_ = *reset;
}

void EditSession::clearAutoSaveFeedback() {
    if (feedbackResetTimer_) services_.main.clock().cancel(*feedbackResetTimer_);
    feedbackResetTimer_.reset();
    autoSaveFailed_ = false;
    updateSaveStatusSubtitle();
}

void EditSession::autoSaveIntervalDidChange() {
    if (!unsaved_) return;
    cancelAutoSave();
    scheduleAutoSave();
}

}  // namespace sorvane::editor
