#pragma once

#include "platform/concurrency/Actor.h"
#include "platform/concurrency/TaskHandle.h"
#include "workspace/sync/SyncEvents.h"
#include "workspace/sync/SyncRepoStatus.h"
#include "workspace/sync/SyncRepository.h"
#include "workspace/sync/SyncServiceConfiguration.h"
#include "workspace/sync/detail/RunCompletion.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace sorvane::workspace {

/// Keeps one library folder in step with its git remote. An actor: its
/// operations run one at a time on its strand and interleave only where one
/// awaits (a git child, the event sink, another run's outcome); while a run
/// waits on git, further sync calls join it, status calls wait for it, and
/// cancel or updateConfiguration can stop it.
///
/// A run is a task the service starts and holds, not a child of its callers:
/// cancelling a caller that awaits a run never cancels it; only cancel() and
/// an invalidating updateConfiguration() do, and the process runner then
/// stops git's process group. Every run ends in exactly one SyncOutcome and,
/// unless refused, exactly one terminal event; each event is awaited on the
/// sink before the run goes on. The pipeline never resets, stashes, aborts,
/// forces or rewrites history: an interrupted repository stays as git left
/// it, and whatever needs a person becomes a SyncPause with a prompt.
///
/// The service must outlive its runs: before destroying it, cancel and await
/// the run in progress (sync() returns once it has ended).
class WorkspaceSyncService : public concurrency::Actor {
public:
    /// On the shared thread pool. `tools` gives the git program, its clock,
    /// the askpass folder and the snapshot clock; its root, time limit,
    /// identity and credential provider are taken from each configuration.
    /// An absent sink drops every event.
    WorkspaceSyncService(SyncServiceConfiguration configuration, std::shared_ptr<SyncEventSink> eventSink,
                         SyncRepository tools = {});
    /// On `base` (a hand-pumped loop in tests).
    WorkspaceSyncService(SyncServiceConfiguration configuration, std::shared_ptr<SyncEventSink> eventSink,
                         SyncRepository tools, asio::any_io_executor base);

    /// Stores the configuration for the next run and for status(). Cancels
    /// the run in progress unless the folder and the remote stay the same and
    /// sync stays enabled; a run keeps the configuration it started with.
    asio::awaitable<void> updateConfiguration(SyncServiceConfiguration configuration);

    /// The repository's status, read only while no run is active (it waits
    /// for the run in progress). Fails with the SyncError of the reads, a
    /// mapped runner error, the caller's cancellation, or gitFailure
    /// "<status>" after five reads that each saw a new run start.
    asio::awaitable<SyncRepoStatus> status();

    /// Runs the pipeline once, or joins the run in progress and returns its
    /// outcome. Never fails; refusedNotEnabled (no event) when sync is off.
    asio::awaitable<SyncOutcome> sync();

    /// What the pause prompts tell a person or an agent to call once they
    /// have resolved a pause: the same path as sync().
    asio::awaitable<SyncOutcome> resumeAfterExternalResolution();

    /// Cancels the run in progress, if any; awaits nothing else. The run
    /// ends with the cancelled event and SyncError cancelled.
    asio::awaitable<void> cancel();

    /// How many runs have started.
    asio::awaitable<std::int64_t> syncGeneration();

    // ---- Pause evaluation and prompts (read no state of the service) --------

    /// The pause a status calls for, in a fixed order of checks (index lock,
    /// rebase, cherry-pick, revert, bisect, detached head, unmerged paths, a
    /// merge in progress, staged changes); nothing when the run may go on,
    /// including a merge in progress that canConcludeMerge allows. Fails only
    /// when the merge message cannot be read.
    static asio::awaitable<std::optional<SyncPause>> evaluatePause(SyncRepoStatus status, SyncRepository repository);
    /// True only when something is staged and every staged path is one the
    /// merge recorded as conflicted. git also stages what a conflicted merge
    /// merged cleanly, so a merge that brought non-conflicting changes as
    /// well is never concluded here: it pauses with mergeConclusionRequired.
    static asio::awaitable<bool> canConcludeMerge(SyncRepoStatus status, SyncRepository repository);
    static SyncPause makePause(SyncPauseReason reason, const SyncRepoStatus& status,
                               const std::filesystem::path& resolvedRoot);
    /// The path with the meaning of its unmerged code, e.g. "a.md (both modified)".
    static std::string affectedPathLabel(const SyncFileChange& change);
    /// The fixed English prompt, lines joined by line feeds, no final one;
    /// paths are inserted as they are.
    static std::string buildAgentPrompt(SyncPauseReason reason, const SyncRepoStatus& status,
                                        const std::filesystem::path& resolvedRoot,
                                        const std::vector<std::string>& affectedPaths);

    /// The SyncError a runner error stands for.
    static SyncError mapProcessError(const GitProcessError& error);
    /// `root` with symbolic links resolved; as given when it cannot be.
    static std::filesystem::path resolvedRoot(const std::filesystem::path& root);

private:
    struct SyncRun {
        concurrency::TaskHandle task;
        std::shared_ptr<detail::RunCompletion> completion = std::make_shared<detail::RunCompletion>();
    };

    asio::awaitable<void> updateConfigurationOnActor(SyncServiceConfiguration configuration);
    asio::awaitable<SyncRepoStatus> statusOnActor();
    asio::awaitable<SyncOutcome> syncOnActor();
    asio::awaitable<void> cancelOnActor();
    asio::awaitable<std::int64_t> generationOnActor();

    /// Body of a run's task.
    asio::awaitable<SyncOutcome> runSync(SyncServiceConfiguration configuration,
                                         std::shared_ptr<detail::RunCompletion> completion, std::stop_token stop);
    /// The phases of one run; returns completed or paused, else throws.
    asio::awaitable<SyncOutcome> performPhases(SyncServiceConfiguration configuration, std::stop_token stop);
    asio::awaitable<int> countPulledCommits(const SyncRepository& repository,
                                            std::optional<std::string> headBeforeFetch);
    asio::awaitable<int> countPushedCommits(const SyncRepository& repository, std::string remoteRef,
                                            std::optional<std::string> remoteHeadBeforePush);
    asio::awaitable<void> emit(SyncEvent event);

    SyncRepository makeRepository(const SyncServiceConfiguration& configuration) const;

    SyncServiceConfiguration configuration_;
    std::shared_ptr<SyncEventSink> eventSink_;
    std::shared_ptr<SyncRun> inFlight_;
    std::int64_t syncGeneration_ = 0;
    SyncRepository tools_;
};

}  // namespace sorvane::workspace
