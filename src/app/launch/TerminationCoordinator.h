#pragma once

#include "app/core/AppRelauncher.h"
#include "app/launch/DocumentWindow.h"
#include "app/launch/ModelRuntimeServices.h"
#include "platform/concurrency/Clock.h"
#include "platform/concurrency/MainLoop.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace sorvane::app {

/// Conducts every request to quit (the Quit command, the last window
/// closing, SIGTERM, the session ending): first each document window with
/// unsaved editor changes is asked to save or discard them, then the model
/// services finish their work, and only then is the application told it may
/// terminate. Nothing quits before `reply(true)`; a pass in which some window
/// does not proceed ends with `reply(false)` after its last answer. Exactly
/// one reply is given per pass. Main thread.
class TerminationCoordinator {
public:
    using WindowsProvider = std::function<std::vector<std::shared_ptr<DocumentWindow>>()>;
    using Reply = std::function<void(bool terminate)>;

    /// How long the model services may take to finish before the application
    /// terminates anyway (logged).
    static constexpr std::chrono::seconds kDefaultModelShutdownLimit{10};

    /// `windows` lists the document windows in document order, then window
    /// order; `reply` receives the answer (true: terminate now).
    TerminationCoordinator(concurrency::MainLoop& main, AppRelauncher& relauncher, ModelRuntimeServices& models,
                           WindowsProvider windows, Reply reply,
                           concurrency::Clock::Duration modelShutdownLimit = kDefaultModelShutdownLimit);
    ~TerminationCoordinator();
    TerminationCoordinator(const TerminationCoordinator&) = delete;
    TerminationCoordinator& operator=(const TerminationCoordinator&) = delete;

    /// A request to terminate; the answer always comes later, through
    /// `reply`. A request while a sequence runs only arms a relaunch that was
    /// asked for in between; the running sequence answers.
    void handleTerminationRequest();

    bool isTerminationSaveInProgress() const { return isTerminationSaveInProgress_; }
    std::int64_t pendingTerminationSaveCount() const { return pendingTerminationSaveCount_; }
    bool isModelTerminationInProgress() const { return isModelTerminationInProgress_; }
    /// Some document window holds editor changes not saved yet (or a commit
    /// in flight): what a termination asks about first.
    bool hasUnsavedEdits() const;

private:
    /// Asks each window with unsaved editor changes (or a commit in flight)
    /// to save or discard them; false when there is none.
    bool startSavePass();
    void finishTerminationSave(bool proceed);
    void startModelShutdown();

    concurrency::MainLoop& main_;
    AppRelauncher& relauncher_;
    ModelRuntimeServices& models_;
    const WindowsProvider windows_;
    const Reply reply_;
    const concurrency::Clock::Duration modelShutdownLimit_;

    bool isTerminationSaveInProgress_ = false;
    std::int64_t pendingTerminationSaveCount_ = 0;
    bool terminationSaveFailed_ = false;
    bool isModelTerminationInProgress_ = false;
    // Completions that outlive the coordinator find this gone and do nothing.
    std::shared_ptr<TerminationCoordinator*> self_;
};

}  // namespace sorvane::app
