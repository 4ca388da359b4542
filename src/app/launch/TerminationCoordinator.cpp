/*
 * Runs a quit as a chain of steps: a request arms the relauncher and starts a save pass over the
 * windows with unsaved edits, and once a pass finds none, the model services are awaited under a
 * time limit. Window answers come back through finishTerminationSave, which starts another pass,
 * moves on to the models or refuses. Two flags mark the running step and keep a second request
 * from starting a parallel chain.
 */
#include "app/launch/TerminationCoordinator.h"

#include "platform/concurrency/TaskHandle.h"
#include "platform/concurrency/Timeout.h"
#include "platform/log/Logger.h"

#include <algorithm>

namespace sorvane::app {

namespace {

const platform::Logger& terminationLog() {
    static const platform::Logger logger{platform::appSubsystem(), "termination"};
    return logger;
}

bool holdsUnsavedEdits(const std::shared_ptr<DocumentWindow>& window) {
    return window && (window->hasUnsavedEditorChanges() || window->isEditorCommitInFlight());
}

}  // namespace

TerminationCoordinator::TerminationCoordinator(concurrency::MainLoop& main, AppRelauncher& relauncher,
                                               ModelRuntimeServices& models, WindowsProvider windows, Reply reply,
                                               concurrency::Clock::Duration modelShutdownLimit)
    : main_(main),
      relauncher_(relauncher),
      models_(models),
      windows_(std::move(windows)),
      reply_(std::move(reply)),
      modelShutdownLimit_(modelShutdownLimit),
      self_(std::make_shared<TerminationCoordinator*>(this)) {}

TerminationCoordinator::~TerminationCoordinator() { *self_ = nullptr; }

void TerminationCoordinator::handleTerminationRequest() {
    const bool sequenceRunning = isTerminationSaveInProgress_ || isModelTerminationInProgress_;
    // Arming again mid-sequence would clear a relaunch armed by the first
    // request (a second Quit while the save prompt is up); a relaunch asked
    // for in between still arms.
    if (!sequenceRunning || relauncher_.isRequested()) relauncher_.armForTermination();
    if (sequenceRunning) return;
    if (!startSavePass()) startModelShutdown();
}

bool TerminationCoordinator::hasUnsavedEdits() const {
    const auto windows = windows_ ? windows_() : std::vector<std::shared_ptr<DocumentWindow>>{};
    return std::any_of(windows.begin(), windows.end(), holdsUnsavedEdits);
}

bool TerminationCoordinator::startSavePass() {
    std::vector<std::shared_ptr<DocumentWindow>> toSave;
    for (auto& window : windows_ ? windows_() : std::vector<std::shared_ptr<DocumentWindow>>{}) {
        if (holdsUnsavedEdits(window)) toSave.push_back(std::move(window));
    }
    if (toSave.empty()) return false;

    isTerminationSaveInProgress_ = true;
    // The full count is in place before the first window is asked, so an answer given from inside
    // confirmUnsavedChanges cannot bring it to zero while other windows are still to be asked.
    pendingTerminationSaveCount_ = static_cast<std::int64_t>(toSave.size());
    terminationSaveFailed_ = false;
    for (auto& window : toSave) {
        window->confirmUnsavedChanges([weak = std::weak_ptr(self_)](bool proceed) {
            auto self = weak.lock();
            if (self && *self) (*self)->finishTerminationSave(proceed);
        });
    }
    return true;
}

void TerminationCoordinator::finishTerminationSave(bool proceed) {
    if (!isTerminationSaveInProgress_) return;
    // Read before this answer is recorded, because the member is reset below before the decision.
    // With three windows answering yes, no, yes, the count goes from 3 to 0 and the last call
    // finds earlierFailed true, so the reply is false although the last answer was yes.
    const bool earlierFailed = terminationSaveFailed_;
    if (!proceed) terminationSaveFailed_ = true;
    if (--pendingTerminationSaveCount_ > 0) return;

    isTerminationSaveInProgress_ = false;
    terminationSaveFailed_ = false;
    if (proceed && !earlierFailed) {
        if (isModelTerminationInProgress_) return;
        // The other windows stayed usable while these asked: text typed in
        // them meanwhile is asked about too before anything terminates.
        if (!startSavePass()) startModelShutdown();
        return;
    }
    if (reply_) reply_(false);
}

void TerminationCoordinator::startModelShutdown() {
    // Stays set for the rest of the coordinator's life, so later requests can still arm a relaunch
    // but start no second drain.
    isModelTerminationInProgress_ = true;
    concurrency::spawnTask(
        main_.executor(), concurrency::withTimeout(main_.clock(), modelShutdownLimit_,
                                                   models_.prepareModelRuntimesForTermination()),
        [weak = std::weak_ptr(self_)](concurrency::TaskOutcome<concurrency::TaskOutcome<void>> outcome) {
            auto self = weak.lock();
            // Locking can succeed while another callback still holds the shared cell, so the null
            // written by the destructor is checked as well.
            if (!self || !*self) return;
            // The outer outcome belongs to the spawned task, the inner one to withTimeout. A
            // failure in either is only logged, and the reply is true all the same.
            if (!outcome.hasValue() || !outcome.value().hasValue()) {
                // A model job that never ends must not keep the application alive.
                terminationLog().error("Model services did not finish before termination; terminating anyway");
            }
            if ((*self)->reply_) (*self)->reply_(true);
        });
}

}  // namespace sorvane::app
