/*
 * Settles two things a sync needs before it can commit or reach a remote: whose name goes on the
 * commits, and which URL "origin" stands for. An injected identity is preferred to the one in
 * git's configuration, and callers report a missing one with the message built here. ensureOrigin
 * compares the repository's origin with the configured URL and writes a remote only when there is
 * none. Fetch and push call it without a configured URL, so there it fails instead of adding one.
 */
#include "workspace/sync/SyncRepository.h"

#include "workspace/sync/RemoteURL.h"

namespace sorvane::workspace {

asio::awaitable<std::optional<GitIdentity>> SyncRepository::effectiveIdentity() const {
    if (identity) co_return identity;
    auto name = co_await runLocal(gitArguments("config", "--get", "user.name"));
    auto email = co_await runLocal(gitArguments("config", "--get", "user.email"));
    // Both halves are needed: a name without an email, or a key set to a blank value, counts as no
    // identity.
    if (name.exitCode != 0 || email.exitCode != 0) co_return std::nullopt;
    GitIdentity found{trimmedOutput(name), trimmedOutput(email)};
    if (found.name.empty() || found.email.empty()) co_return std::nullopt;
    co_return found;
}

std::string SyncRepository::missingIdentityMessage() const {
    const auto quotedRoot = "\"" + root.string() + "\"";
    return "No Git author identity is available for " + resolvedRoot().string() +
           ", and none was injected. Sync needs an identity to create snapshot and merge commits; it will not "
           "invent one and will not edit your global config. Configure one inside the repository, for example:\n"
           "  git -C " + quotedRoot + " config user.name \"Your Name\"\n"
           "  git -C " + quotedRoot + " config user.email \"you@example.com\"\n"
           "or inject an identity through SyncServiceConfiguration.identity.";
}

asio::awaitable<std::optional<std::string>> SyncRepository::originURL() const {
    auto output = co_await runLocal(gitArguments("remote", "get-url", "origin"));
    if (output.exitCode != 0) co_return std::nullopt;
    auto text = trimmedOutput(output);
    if (text.empty()) co_return std::nullopt;
    co_return text;
}

asio::awaitable<std::string> SyncRepository::ensureOrigin(std::optional<std::string> configuredRemote) const {
    const SyncRedactor local;
    auto existing = co_await originURL();
    if (existing) {
        if (!configuredRemote) co_return *existing;
        // Spellings that normalize alike count as one remote; the existing spelling is returned
        // and stays configured.
        if (normalizedRemoteURL(*existing) == normalizedRemoteURL(*configuredRemote)) co_return *existing;
        throw SyncFailure(SyncError::remoteURLMismatch(local.redact(*configuredRemote), local.redact(*existing)));
    }
    if (!configuredRemote) {
        throw SyncFailure(SyncError::noOriginRemote(
            "Repository " + resolvedRoot().string() +
            " has no 'origin' remote and no remote URL was provided. Set one (git remote add origin <url>) or pass "
            "SyncServiceConfiguration.remoteURL."));
    }
    // git stores the URL as plain text in the repository's configuration, so credentials are
    // removed before it is checked, added and returned.
    auto remote = remoteURLWithoutCredentials(*configuredRemote);
    if (!isAcceptedRemote(remote)) {
        // Never written into the configuration, where every later fetch
        // would hand it to git.
        throw SyncFailure(refusedRemoteError(local.redact(remote)));
    }
    const auto& auth = Auth::unauthenticated();
    std::vector<std::string> arguments{"remote", "add", "origin", remote};
    auto output = co_await run(arguments, auth);
    if (output.exitCode != 0) throw SyncFailure(classifyFailure(output, arguments, auth.redactor));
    co_return remote;
}

}  // namespace sorvane::workspace
