#pragma once

#include "workspace/sync/GitIdentity.h"
#include "workspace/sync/GitProcess.h"
#include "workspace/sync/SyncCredentialProviding.h"
#include "workspace/sync/SyncError.h"
#include "workspace/sync/SyncRedactor.h"
#include "workspace/sync/SyncRepoStatus.h"

#include <asio/awaitable.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::workspace {

/// The git steps of one working tree. A plain value: every step starts git
/// in `root` with the per-call limit `timeout`, runs on the caller's executor
/// and suspends only while git runs or the credential provider answers.
/// Steps fail with SyncFailure; errors of the runner (the cancellation error,
/// GitProcessError) pass through unchanged. A value must outlive the steps it
/// runs. Nothing here writes git configuration except adding a missing
/// "origin"; identities and credentials go on one call's command line or
/// environment only.
struct SyncRepository {
    /// How one git call authenticates. Built for one call and used once.
    struct Auth {
        std::vector<std::string> extraArguments;
        platform::EnvironmentMap environment;
        SyncRedactor redactor;
        /// When present the call fails with it and git is not started.
        std::optional<SyncError> setupError;
        /// Run once after the git call has finished or failed.
        std::function<void()> cleanupAction = [] {};

        /// No arguments, no environment, no secrets, nothing to clean up.
        static const Auth& unauthenticated();
    };

    struct AheadBehind {
        int ahead = 0;
        int behind = 0;
        bool operator==(const AheadBehind&) const = default;
    };

    std::filesystem::path root;
    double timeout = 120;
    /// When present no identity is read from git.
    std::optional<GitIdentity> identity;
    std::shared_ptr<SyncCredentialProviding> credentialProvider;
    GitProcess process;
    /// Where askpass shims go; the shim's default place when absent.
    std::optional<std::filesystem::path> askpassBase;
    /// The time stamped into snapshot messages.
    std::function<std::chrono::system_clock::time_point()> wallClock = [] { return std::chrono::system_clock::now(); };

    // ---- Authenticated calls ------------------------------------------------

    /// The Auth's arguments, then `arguments`; its cleanup runs after git.
    asio::awaitable<GitOutput> run(std::vector<std::string> arguments, Auth auth) const;

    /// Credentials only for https remotes (never over plain http), handed to
    /// git through an askpass shim with configured helpers switched off. A
    /// remote git must not be given (a transport helper such as "ext::", a
    /// leading "-") yields an Auth whose setup error refuses it.
    static asio::awaitable<Auth> makeAuth(std::string remote, std::shared_ptr<SyncCredentialProviding> provider,
                                          std::optional<std::filesystem::path> askpassBase = std::nullopt);

    /// The one mapping from a failed git call to a SyncError.
    static SyncError classifyFailure(const GitOutput& output, const std::vector<std::string>& command,
                                     const SyncRedactor& redactor);
    /// As classifyFailure for "commit -m <snapshot>", noting that the changes
    /// stay staged.
    static SyncError snapshotCommitFailure(const GitOutput& output);

    // ---- Reads of the working tree -------------------------------------------

    // Only validateWorkingTree and readStatus fail with a SyncError; the other
    // reads turn a failed git call into nothing (or false).

    /// Accepts `root` only as the top level of a work tree (a symbolic link
    /// to it included): repositoryInvalid for a bare repository or a folder
    /// outside any, repositoryRootMismatch for a folder below the top.
    asio::awaitable<void> validateWorkingTree() const;
    /// Three git calls in order: status (taking no optional lock), the
    /// ahead/behind count against "refs/remotes/origin/<branch>" (skipped when
    /// detached or unborn), the state files. gitFailure when status fails.
    asio::awaitable<SyncRepoStatus> readStatus() const;
    /// Commits only HEAD has (ahead) and only `upstream` has (behind).
    asio::awaitable<std::optional<AheadBehind>> aheadBehind(std::string upstream) const;
    /// Whether each name exists in the git directory as git resolves it; one
    /// call, or one per name when the combined call fails.
    asio::awaitable<std::map<std::string, bool>> gitPathsExist(std::vector<std::string> names) const;
    /// The paths under "# Conflicts:" in MERGE_MSG; nothing without any.
    asio::awaitable<std::optional<std::vector<std::string>>> conflictedPathsFromMergeMessage() const;
    asio::awaitable<std::optional<std::string>> resolveRevision(std::string revision) const;
    /// Commits in from..to; nothing (and no count) when `from` does not resolve.
    asio::awaitable<std::optional<int>> countCommits(std::string from, std::string to) const;
    asio::awaitable<std::optional<int>> headCommitCount() const;
    /// Whether "refs/remotes/origin/<branch>" exists.
    asio::awaitable<bool> remoteBranchExists(std::string branch) const;
    /// The fetched branches of "origin" (its HEAD left out) when there are
    /// some and none of them shares any history with HEAD; else nothing.
    asio::awaitable<std::vector<std::string>> remoteBranchesUnrelatedToHead() const;

    // ---- Identity and origin ---------------------------------------------------

    /// The injected identity (no git call), else user.name and user.email of
    /// git's configuration when both are set and non-empty.
    asio::awaitable<std::optional<GitIdentity>> effectiveIdentity() const;
    /// How to configure an identity, naming the repository; no git call.
    std::string missingIdentityMessage() const;
    asio::awaitable<std::optional<std::string>> originURL() const;
    /// The origin text to use: the existing one when it matches the
    /// configured remote (compared normalised) or none is configured,
    /// remoteURLMismatch when it differs (nothing rewritten), otherwise the
    /// configured remote without credentials, added as "origin" (a refused
    /// address is never added). noOriginRemote when there is neither.
    asio::awaitable<std::string> ensureOrigin(std::optional<std::string> configuredRemote) const;

    // ---- Snapshot, fetch, merge, push ------------------------------------------

    /// Commits every change as "<message> (<UTC time>)" under the identity
    /// and answers how many paths changed; nothing when there was nothing to
    /// commit. Refuses (unsafeState) a locked index, unmerged paths and
    /// changes the user staged, which stay as they are; missingIdentity
    /// before anything is staged.
    asio::awaitable<std::optional<int>> snapshot(std::string message) const;
    /// "fetch --prune origin", authenticated for the origin's address.
    asio::awaitable<void> fetch() const;
    /// Merges `target` with git's message, fast-forwarding when it can and
    /// never stashing, whatever git's configuration says. A conflict leaves
    /// the merge in progress with git's markers and fails with
    /// mergeConflicts; without an identity only a fast-forward can succeed.
    asio::awaitable<void> merge(std::string target, bool allowUnrelatedHistories) const;
    /// Records a merge a person resolved ("commit --no-edit").
    asio::awaitable<void> concludeMerge() const;
    /// "push origin HEAD:<branch>", never forced; pushRejected when the
    /// remote moved on.
    asio::awaitable<void> push(std::string branch) const;

    /// The state-file names resolved through "--git-path", in lookup order.
    static const std::vector<std::string>& stateFileNames();

private:
    /// A git call with no extra arguments and the local redactor.
    asio::awaitable<GitOutput> runLocal(std::vector<std::string> arguments,
                                        platform::EnvironmentMap environment = {}) const;
    std::filesystem::path resolvedRoot() const;
    /// Whether merging `target` would replace a file git ignores here: a path
    /// the merge brings in is an ignored file, lies inside one, or holds one.
    asio::awaitable<bool> mergeWouldReplaceIgnoredFiles(const std::string& target) const;
};

/// The refusal of a remote address that isAcceptedRemote turns down;
/// `shownRemote` is already redacted.
SyncError refusedRemoteError(const std::string& shownRemote);

/// An argument list built without a braced list: GCC 12 rejects ("array used
/// as initializer") a braced list whose temporary array lives across a
/// co_await.
template <class... Parts>
std::vector<std::string> gitArguments(Parts&&... parts) {
    std::vector<std::string> arguments;
    arguments.reserve(sizeof...(parts));
    (arguments.emplace_back(std::forward<Parts>(parts)), ...);
    return arguments;
}

/// Output text without at most one final line feed.
std::string trimmedOutput(const GitOutput& output);

}  // namespace sorvane::workspace
