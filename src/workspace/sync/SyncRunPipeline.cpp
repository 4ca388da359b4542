// The phases of one sync run: preflight, conclude merge, snapshot, fetch,
// merge, push, then the counts of the summary.

#include "workspace/sync/WorkspaceSyncService.h"

#include "platform/concurrency/TaskOutcome.h"

#include <algorithm>
#include <string>

namespace sorvane::workspace {

namespace {

SyncEvent phaseStarted(SyncPhase phase) {
    sync_event::PhaseStarted event;
    event.phase = phase;
    return event;
}

SyncEvent phaseFinished(SyncPhase phase, std::optional<std::string> detail = std::nullopt) {
    sync_event::PhaseFinished event;
    event.phase = phase;
    event.detail = std::move(detail);
    return event;
}

SyncEvent pausedEvent(const SyncPause& pause) {
    sync_event::Paused event;
    event.pause = pause;
    return event;
}

SyncEvent completedEvent(const SyncSummary& summary) {
    sync_event::Completed event;
    event.summary = summary;
    return event;
}

SyncOutcome pausedOutcome(SyncPause pause) {
    sync_outcome::Paused outcome;
    outcome.pause = std::move(pause);
    return outcome;
}

/// Why a branch the remote lacks is not created there when the remote's
/// branches are another history altogether, and how a person joins them.
SyncError branchBesideOtherHistory(const std::string& branch, const std::vector<std::string>& remoteBranches,
                                   const std::filesystem::path& root) {
    std::string listed;
    for (const auto& name : remoteBranches) listed += (listed.empty() ? "" : ", ") + name;
    // The list must not be empty, since front() needs an element; the caller checks that.
    std::string target = remoteBranches.front();
    // "main" is tried last and so wins over "master", and both win over the first branch listed:
    // "dev", "main", "master" gives "main".
    for (const char* usual : {"master", "main"}) {
        if (std::find(remoteBranches.begin(), remoteBranches.end(), usual) != remoteBranches.end()) target = usual;
    }
    const auto inRoot = "git -C \"" + root.string() + "\" ";
    return SyncError::repositoryInvalid(
        "the remote has no branch " + branch + ", and its branches (" + listed +
        ") share no history with this library, so sync would push " + branch +
        " beside them instead of keeping the library in step with them. Nothing was pushed. To join them, run " +
        inRoot + "branch -m " + branch + " " + target + " and " + inRoot + "merge --allow-unrelated-histories origin/" +
        target + ", then sync again.");
}

// These errors turn into a pause that a person can clear, for instance when the merge would
// replace ignored files. Other merge errors end the run as failures.
bool stopsMergeForAPerson(const SyncError& error) {
    return error.kind == SyncError::Kind::mergeConflicts || error.kind == SyncError::Kind::unsafeState;
}

}  // namespace

// Returns Completed or Paused; failures leave as exceptions, which can leave a started phase
// without its finish event. Cancellation is checked between steps, so a git command already
// running is not interrupted from here.
asio::awaitable<SyncOutcome> WorkspaceSyncService::performPhases(SyncServiceConfiguration configuration,
                                                                 std::stop_token stop) {
    const SyncRepository repository = makeRepository(configuration);
    SyncSummary summary;

    // Preflight.
    co_await emit(phaseStarted(SyncPhase::preflight));
    // Comes before ensureOrigin, which may add a remote: the root must first be known to be the
    // repository's own top folder, or the remote could land in an enclosing repository.
    co_await repository.validateWorkingTree();
    co_await repository.ensureOrigin(configuration.remoteURL);
    SyncRepoStatus status = co_await repository.readStatus();
    summary.branch = status.branch;
    if (auto pause = co_await evaluatePause(status, repository)) {
        co_await emit(pausedEvent(*pause));
        co_return pausedOutcome(std::move(*pause));
    }
    co_await emit(phaseFinished(SyncPhase::preflight));

    // Conclude a merge a person resolved; the pause evaluation let it through
    // only when the index holds nothing but resolutions of its conflicts.
    if (status.isMergeInProgress) {
        concurrency::checkCancelled(stop);
        co_await emit(phaseStarted(SyncPhase::concludeMerge));
        co_await repository.concludeMerge();
        // The commit ended the merge and moved HEAD, so the snapshot decision below needs a fresh
        // status.
        status = co_await repository.readStatus();
        co_await emit(phaseFinished(SyncPhase::concludeMerge));
    }

    // Snapshot.
    if (!status.branch) throw SyncFailure(SyncError::repositoryInvalid("No branch is checked out."));
    const std::string branch = *status.branch;
    // Remembered before the snapshot, which may create the first commit; the status read
    // afterwards would no longer say unborn. Merge and push below both depend on how the library
    // started.
    const bool wasUnborn = status.isUnborn;
    if (!status.changes.empty()) {
        // Checked before the phase is announced, so a missing identity does not leave a snapshot
        // phase open.
        auto identity = co_await repository.effectiveIdentity();
        if (!identity) throw SyncFailure(SyncError::missingIdentity(repository.missingIdentityMessage()));
        concurrency::checkCancelled(stop);
        co_await emit(phaseStarted(SyncPhase::snapshot));
        // Changes do not guarantee a commit: when only the application's own untracked temporary
        // files are present, no count comes back and the summary reports no snapshot.
        const std::optional<int> committed = co_await repository.snapshot(configuration.snapshotMessage);
        summary.snapshotCreated = committed.has_value();
        summary.snapshotFileCount = committed;
        status = co_await repository.readStatus();
        std::optional<std::string> detail;
        if (committed) detail = std::to_string(*committed) + " paths";
        co_await emit(phaseFinished(SyncPhase::snapshot, std::move(detail)));
    }

    // Fetch, merge and push; a rejected push is retried after a new fetch.
    const std::optional<std::string> headBeforeFetch = co_await repository.resolveRevision("HEAD");
    concurrency::checkCancelled(stop);
    bool createsRemoteBranch = false;
    int pushAttempt = 0;
    const std::string remoteRef = "refs/remotes/origin/" + branch;
    std::optional<std::string> remoteHeadBeforePush;
    for (;;) {
        co_await emit(phaseStarted(SyncPhase::fetch));
        co_await repository.fetch();
        co_await emit(phaseFinished(SyncPhase::fetch));

        const bool remoteBranchExists = co_await repository.remoteBranchExists(branch);
        // Read again in each round, after the fetch and before the push moves this ref; the pushed
        // commits are counted from here.
        remoteHeadBeforePush = co_await repository.resolveRevision(remoteRef);
        if (remoteBranchExists) {
            const auto counts = co_await repository.aheadBehind(remoteRef);
            // Being 3 behind leads to a merge, 0 behind does not. A library that began unborn
            // merges regardless, because without a commit of its own there are no counts to go by.
            const bool nothingToMerge = !wasUnborn && (!counts || counts->behind <= 0);
            if (!nothingToMerge) {
                concurrency::checkCancelled(stop);
                co_await emit(phaseStarted(SyncPhase::merge));
                std::optional<SyncError> stopped;
                try {
                    // A library that began unborn may hold a fresh first commit unrelated to the
                    // remote's history; only then is such a merge allowed.
                    co_await repository.merge(remoteRef, wasUnborn);
                } catch (const SyncFailure& failure) {
                    if (!stopsMergeForAPerson(failure.error())) throw;
                    // Only noted here, because co_await is not allowed inside a catch handler; the
                    // status read and the event follow after it.
                    stopped = failure.error();
                }
                if (stopped) {
                    // The pause lists what the repository shows now, not the
                    // paths the error carried.
                    const auto reason = stopped->kind == SyncError::Kind::mergeConflicts
                                            ? SyncPauseReason::unresolvedMergeConflicts
                                            : stopped->reason;
                    status = co_await repository.readStatus();
                    auto pause = makePause(reason, status, resolvedRoot(repository.root));
                    co_await emit(pausedEvent(pause));
                    co_return pausedOutcome(std::move(pause));
                }
                co_await emit(phaseFinished(SyncPhase::merge));
            }
        } else {
            const auto head = co_await repository.resolveRevision("HEAD");
            // A new branch is created on the remote only beside branches it
            // shares history with (or on an empty remote): a library begun
            // apart from the remote's branches would end up on a branch of
            // its own there, which no restore checks out.
            if (head) {
                const auto unrelated = co_await repository.remoteBranchesUnrelatedToHead();
                if (!unrelated.empty()) throw SyncFailure(branchBesideOtherHistory(branch, unrelated, repository.root));
            }
            // Without a commit there is nothing to create on the remote, and the missing HEAD ends
            // the loop below.
            createsRemoteBranch = head.has_value();
            summary.remoteBranchCreated = createsRemoteBranch;
        }

        // The merge may have moved HEAD, so HEAD and the counts are read again.
        const auto headNow = co_await repository.resolveRevision("HEAD");
        const auto counts = co_await repository.aheadBehind(remoteRef);
        // On an existing branch, 0 ahead ends the loop and 2 ahead pushes. A new remote branch has
        // no ref to count against, so it is pushed whatever the counts say, as is a library that
        // began unborn.
        const bool skipPush =
            !headNow || (!createsRemoteBranch && !wasUnborn && (!counts || counts->ahead <= 0));
        if (skipPush) break;
        concurrency::checkCancelled(stop);
        co_await emit(phaseStarted(SyncPhase::push));
        bool rejected = false;
        try {
            co_await repository.push(branch);
        } catch (const SyncFailure& failure) {
            // Rejections at attempts 0 and 1 lead to another round; the one at attempt 2, the
            // third push, is passed on to the caller.
            if (failure.error().kind != SyncError::Kind::pushRejected || pushAttempt == 2) throw;
            rejected = true;
        }
        if (!rejected) {
            co_await emit(phaseFinished(SyncPhase::push));
            break;
        }
        // The phase is closed although the push failed, since the next round announces its own
        // fetch and push.
        co_await emit(phaseFinished(SyncPhase::push, std::string("rejected, retrying after re-fetch")));
        concurrency::checkCancelled(stop);
        ++pushAttempt;
    }

    summary.commitsPulled = co_await countPulledCommits(repository, headBeforeFetch);
    summary.commitsPushed = co_await countPushedCommits(repository, remoteRef, remoteHeadBeforePush);
    summary.branch = branch;
    co_await emit(completedEvent(summary));
    sync_outcome::Completed outcome;
    outcome.summary = summary;
    co_return outcome;
}

asio::awaitable<int> WorkspaceSyncService::countPulledCommits(const SyncRepository& repository,
                                                              std::optional<std::string> headBeforeFetch) {
    if (!headBeforeFetch) co_return 0;
    const auto head = co_await repository.resolveRevision("HEAD");
    if (!head || *head == *headBeforeFetch) co_return 0;
    // The merge commit counts too: 3 remote commits give 3 after a fast-forward, but 4 when they
    // were merged with local work.
    const auto count = co_await repository.countCommits(*headBeforeFetch, *head);
    co_return count.value_or(0);
}

asio::awaitable<int> WorkspaceSyncService::countPushedCommits(const SyncRepository& repository,
                                                              std::string remoteRef,
                                                              std::optional<std::string> remoteHeadBeforePush) {
    // A successful push moves the remote-tracking ref, so its distance from the earlier value is
    // what was pushed. Without a push both are equal and the count is 0.
    const auto remoteHead = co_await repository.resolveRevision(remoteRef);
    if (!remoteHead) co_return 0;
    std::optional<int> count;
    if (remoteHeadBeforePush) {
        count = co_await repository.countCommits(*remoteHeadBeforePush, *remoteHead);
    } else {
        // A new remote branch has no earlier position, so the whole history of HEAD is counted,
        // including commits that other remote branches already hold.
        count = co_await repository.headCommitCount();
    }
    // A count that cannot be read shows as 0 and does not fail a sync whose work is already done.
    co_return count.value_or(0);
}

}  // namespace sorvane::workspace
