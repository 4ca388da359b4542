// When a run hands the repository to a person or a coding agent, and the
// prompt it hands over.

#include "workspace/sync/WorkspaceSyncService.h"

#include <set>

namespace sorvane::workspace {

namespace {

// Gives the closing instruction lines of the prompt for one reason. The git commands put the root
// between double quotes, so a path with spaces stays one argument.
std::vector<std::string> reasonLines(SyncPauseReason reason, const std::string& root) {
    switch (reason) {
        case SyncPauseReason::stagedChangesPresent:
            return {"The index already has staged changes; the service never touches your staging area.",
                    "Commit them yourself (git commit) or unstage them (git restore --staged -- .), then sync again."};
        // The phrase "listed above" points at the affected paths, which buildAgentPrompt writes
        // before these lines, so that order has to stay. The promise to conclude the merge
        // describes the test in canConcludeMerge; change the two together.
        case SyncPauseReason::unresolvedMergeConflicts:
            return {"Real merge conflicts exist; the service will not pick a side or roll anything back.",
                    "Inspect with: git -C \"" + root + "\" status",
                    "Resolve each file, stage it with git add, then call resumeAfterExternalResolution().",
                    "If you stage only resolutions of the conflicted files listed above, the next sync concludes "
                    "the merge for you (git commit --no-edit). If anything else ends up staged, finish the merge "
                    "yourself with git commit --no-edit and then resume."};
        case SyncPauseReason::mergeConclusionRequired:
            return {"A merge is resolved, but the staged content cannot be proven to be only this merge's conflict "
                    "resolution.",
                    "The service will not commit your staged content on your behalf.",
                    "Finish the merge explicitly: git -C \"" + root + "\" commit --no-edit",
                    "Then call resumeAfterExternalResolution() to continue syncing."};
        case SyncPauseReason::rebaseInProgress:
            return {"A rebase is in progress. Finish or abort it manually (git rebase --continue/--abort), then sync "
                    "again."};
        case SyncPauseReason::cherryPickInProgress:
            return {"A cherry-pick is in progress. Finish or abort it manually, then sync again."};
        case SyncPauseReason::revertInProgress:
            return {"A revert is in progress. Finish or abort it manually, then sync again."};
        case SyncPauseReason::bisectInProgress:
            return {"A bisect is in progress. End it manually (git bisect reset), then sync again."};
        case SyncPauseReason::detachedHead:
            return {"HEAD is detached. Check out a branch (git switch <branch>), then sync again."};
        case SyncPauseReason::indexLocked:
            return {"Another git process appears to be running (index.lock exists). Close it and sync again."};
        // evaluatePause never picks this case: no status flag shows the overlap. It comes from
        // SyncRepository::classifyFailure, when git itself refuses the merge.
        case SyncPauseReason::localChangesWouldBeOverwrittenByMerge:
            return {"Uncommitted local changes overlap incoming changes; merging would overwrite them.",
                    "Commit or stash them yourself, then sync again. The service will not discard anything."};
    }
    // Each enumerator returns above, so this line serves only a value outside the enum.
    return {};
}

}  // namespace

// canonical() resolves symbolic links and fails when the path does not exist. The error_code form
// keeps that failure from throwing, and the path then goes on as it was given.
std::filesystem::path WorkspaceSyncService::resolvedRoot(const std::filesystem::path& root) {
    std::error_code error;
    auto resolved = std::filesystem::canonical(root, error);
    return error ? root : resolved;
}

// Picks at most one reason; the first test that matches wins, so the order is a priority. With a
// locked index and staged files the answer is indexLocked. Both arguments are taken by value, so
// the coroutine holds its own copies while it is suspended.
asio::awaitable<std::optional<SyncPause>> WorkspaceSyncService::evaluatePause(SyncRepoStatus status,
                                                                              SyncRepository repository) {
    const auto root = resolvedRoot(repository.root);
    std::optional<SyncPauseReason> reason;
    if (status.isIndexLocked) {
        reason = SyncPauseReason::indexLocked;
    } else if (status.isRebaseInProgress) {
        reason = SyncPauseReason::rebaseInProgress;
    } else if (status.isCherryPickInProgress) {
        reason = SyncPauseReason::cherryPickInProgress;
    } else if (status.isRevertInProgress) {
        reason = SyncPauseReason::revertInProgress;
    } else if (status.isBisectInProgress) {
        reason = SyncPauseReason::bisectInProgress;
    } else if (status.isDetached) {
        // Tested after rebase and bisect because both normally detach HEAD themselves; advice to
        // switch branches would be wrong in the middle of either.
        reason = SyncPauseReason::detachedHead;
    } else if (!status.unmergedChanges().empty()) {
        // A conflicted merge usually has its merge flag set as well. Testing for unmerged paths
        // first asks for the conflicts to be resolved before anything is said about concluding.
        reason = SyncPauseReason::unresolvedMergeConflicts;
    } else if (status.isMergeInProgress) {
        // No pause here although files are staged: they are this merge's own resolutions.
        // Returning at once also keeps them from being reported as stagedChangesPresent.
        if (co_await canConcludeMerge(status, repository)) co_return std::nullopt;
        reason = SyncPauseReason::mergeConclusionRequired;
    } else if (!status.stagedChanges().empty()) {
        // Reached only with no merge in progress, so the staged entries cannot be a merge
        // resolution and count as the user's own.
        reason = SyncPauseReason::stagedChangesPresent;
    }
    if (!reason) co_return std::nullopt;
    co_return makePause(*reason, status, root);
}

asio::awaitable<bool> WorkspaceSyncService::canConcludeMerge(SyncRepoStatus status, SyncRepository repository) {
    const auto recorded = co_await repository.conflictedPathsFromMergeMessage();
    // Without a recorded list there is nothing to compare with, so the caller falls back to
    // mergeConclusionRequired.
    if (!recorded || recorded->empty()) co_return false;
    std::set<std::string> staged;
    for (const auto& change : status.stagedChanges()) staged.insert(change.path);
    // An empty set would pass the loop below without one comparison, so it is refused here.
    if (staged.empty()) co_return false;
    const std::set<std::string> conflicted(recorded->begin(), recorded->end());
    for (const auto& path : staged) {
        if (!conflicted.contains(path)) co_return false;
    }
    co_return true;
}

// Builds the pause in two steps: the affected paths first, then the prompt that lists them.
// Reasons that reach the default branch leave the list empty.
SyncPause WorkspaceSyncService::makePause(SyncPauseReason reason, const SyncRepoStatus& status,
                                          const std::filesystem::path& resolvedRoot) {
    SyncPause pause;
    pause.reason = reason;
    pause.repositoryRoot = resolvedRoot;
    pause.branch = status.branch;
    switch (reason) {
        case SyncPauseReason::stagedChangesPresent:
        case SyncPauseReason::mergeConclusionRequired:
            for (const auto& change : status.stagedChanges()) pause.affectedPaths.push_back(change.path);
            break;
        case SyncPauseReason::unresolvedMergeConflicts:
            for (const auto& change : status.unmergedChanges()) pause.affectedPaths.push_back(affectedPathLabel(change));
            break;
        default:
            break;
    }
    // Must follow the switch, because the prompt reads pause.affectedPaths.
    pause.agentPrompt = buildAgentPrompt(reason, status, resolvedRoot, pause.affectedPaths);
    return pause;
}

// Puts three common conflict codes into words and shows others as they are: a.txt with code DU
// becomes "a.txt (DU)".
std::string WorkspaceSyncService::affectedPathLabel(const SyncFileChange& change) {
    if (change.statusCode == "UU") return change.path + " (both modified)";
    if (change.statusCode == "AA") return change.path + " (added on both machines)";
    if (change.statusCode == "DD") return change.path + " (deleted on both machines)";
    return change.path + " (" + change.statusCode + ")";
}

// Collects the prompt as lines and joins them at the end: heading, affected paths if there are
// some, a blank line, then the instructions.
std::string WorkspaceSyncService::buildAgentPrompt(SyncPauseReason reason, const SyncRepoStatus& status,
                                                   const std::filesystem::path& resolvedRoot,
                                                   const std::vector<std::string>& affectedPaths) {
    const std::string root = resolvedRoot.string();
    // A status without a branch name, as parsePorcelain leaves it for a detached HEAD, is shown as
    // "none".
    std::vector<std::string> lines{
        "Quarlo sync paused \u2014 this repository needs a human or agent decision.",
        "Repository: " + root + " (branch: " + status.branch.value_or("none") + ")",
        "Reason: " + std::string(rawValue(reason)),
    };
    if (!affectedPaths.empty()) {
        lines.emplace_back("Affected paths:");
        for (const auto& path : affectedPaths) lines.push_back("  - \"" + path + "\"");
    }
    // The empty element turns into the blank line before the instructions.
    lines.emplace_back();
    for (auto& line : reasonLines(reason, root)) lines.push_back(std::move(line));
    std::string prompt;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        // The line feed goes before each line but the first, so the prompt does not end with one.
        if (index > 0) prompt += '\n';
        prompt += lines[index];
    }
    return prompt;
}

}  // namespace sorvane::workspace
