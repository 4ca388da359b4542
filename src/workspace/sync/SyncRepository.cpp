/*
 * Runs git for a sync, prepares the credentials of a call and turns failed calls into SyncError
 * values. makeAuth decides whether a remote gets a credential and packs arguments, environment,
 * redactor and cleanup into an Auth, which run() then uses up. Setup problems are stored in the
 * Auth and are thrown by run() before git starts. classifyFailure works on redacted text, so the
 * errors it builds carry the redacted command and output.
 */
#include "workspace/sync/SyncRepository.h"

#include "workspace/sync/GitAskpassSession.h"
#include "workspace/sync/RemoteURL.h"

#include <initializer_list>
#include <string_view>

namespace sorvane::workspace {

namespace {

// Counted in characters and applied to each output stream separately.
constexpr std::size_t excerptLimit = 1500;

std::string lowercaseASCII(std::string_view text) {
    std::string out(text);
    for (auto& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool containsAny(std::string_view text, std::initializer_list<std::string_view> phrases) {
    for (auto phrase : phrases) {
        if (text.find(phrase) != std::string_view::npos) return true;
    }
    return false;
}

// For calls without a supplied credential; a password written in the remote address is still
// redacted.
SyncRepository::Auth plainAuth(const std::string& remote) {
    SyncRepository::Auth auth;
    auth.redactor = SyncRedactor(remote, std::nullopt);
    return auth;
}

}  // namespace

SyncError refusedRemoteError(const std::string& shownRemote) {
    return SyncError::repositoryInvalid("the remote address " + shownRemote +
                                        " is not accepted; sync uses https, http, ssh, git and file addresses and "
                                        "scp-style paths only.");
}

std::string trimmedOutput(const GitOutput& output) {
    auto text = output.stdoutText();
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

const SyncRepository::Auth& SyncRepository::Auth::unauthenticated() {
    static const Auth auth;
    return auth;
}

asio::awaitable<GitOutput> SyncRepository::run(std::vector<std::string> arguments, Auth auth) const {
    // Thrown before git starts and without running the cleanup, so an Auth with a setup error must
    // not own anything that needs it.
    if (auth.setupError) throw SyncFailure(*auth.setupError);
    std::vector<std::string> full = auth.extraArguments;
    // The Auth's arguments go first because git accepts options such as -c only before the
    // subcommand.
    full.insert(full.end(), arguments.begin(), arguments.end());
    GitProcess::Result result;
    try {
        result = co_await process.run(std::move(full), root, auth.environment, auth.redactor, timeout);
    } catch (...) {
        // Catching everything makes the cleanup run for cancellation as well; the error then goes
        // on unchanged.
        auth.cleanupAction();
        throw;
    }
    auth.cleanupAction();
    co_return std::move(result.output);
}

asio::awaitable<SyncRepository::Auth> SyncRepository::makeAuth(std::string remote,
                                                               std::shared_ptr<SyncCredentialProviding> provider,
                                                               std::optional<std::filesystem::path> askpassBase) {
    if (!isAcceptedRemote(remote)) {
        // git would read a transport helper ("ext::" runs a command) or an
        // option from it.
        auto auth = plainAuth(remote);
        // The refusal is stored rather than thrown, so it reaches the caller through run() like
        // other setup errors.
        auth.setupError = refusedRemoteError(auth.redactor.redact(remote));
        co_return auth;
    }
    auto url = parseRemoteURL(remote);
    // A token goes over TLS only: an http remote is reached without one, and
    // ssh, git, file and scp-style remotes keep git's own credential handling.
    if (!url || lowercaseASCII(url->scheme) != "https" || !provider) co_return plainAuth(remote);
    auto credential = co_await provider->credentials(remote);
    if (!credential) co_return plainAuth(remote);

    // Built before the askpass session so that an error during its setup is already redacted with
    // the new credential.
    SyncRedactor redactor(remote, credential);
    // Optional because the session is created inside the try block but is needed after it.
    std::optional<GitAskpassSession> session;
    try {
        session.emplace(url->host, credential->username, credential->password, askpassBase);
    } catch (const SyncFailure& failure) {
        Auth auth;
        auth.redactor = redactor;
        auth.setupError = SyncError::askpassSetupFailed(redactor.redact(failure.error().text));
        co_return auth;
    } catch (const std::exception&) {
        Auth auth;
        auth.redactor = redactor;
        // A fixed text stands in for the exception's own message, which is not passed on.
        auth.setupError = SyncError::askpassSetupFailed(redactor.redact("credential shim setup failed"));
        co_return auth;
    }
    Auth auth;
    // An empty credential.helper value clears the list of configured helpers, so git turns to the
    // askpass script.
    auth.extraArguments = {"-c", "credential.helper="};
    auth.environment = {{"GIT_ASKPASS", session->scriptPath().string()}};
    auth.redactor = std::move(redactor);
    // The action holds its own copy of the session, because the script must still be there when
    // git asks for the password, long after this function has returned.
    auth.cleanupAction = [shim = *session] { shim.cleanup(); };
    co_return auth;
}

SyncError SyncRepository::classifyFailure(const GitOutput& output, const std::vector<std::string>& command,
                                          const SyncRedactor& redactor) {
    const auto commandText = redactor.redactCommand(command);
    const auto errorExcerpt = redactor.redactOutput(output.standardError, excerptLimit);
    const auto outputExcerpt = redactor.redactOutput(output.standardOutput, excerptLimit);
    // Both streams are searched, since the telling phrase may be in either of them.
    const auto combined = outputExcerpt + "\n" + errorExcerpt;
    if (containsAny(combined, {"Please tell me who you are", "Committer identity unknown", "Author identity unknown"})) {
        return SyncError::missingIdentity("git needed a commit author but none is available (" + commandText + ").");
    }
    if (containsAny(combined,
                    {"would be overwritten by merge", "Your local changes to the following files would be overwritten"})) {
        return SyncError::unsafeState(SyncPauseReason::localChangesWouldBeOverwrittenByMerge);
    }
    if (containsAny(combined, {"index.lock exists", "Another git process seems to be running"})) {
        return SyncError::unsafeState(SyncPauseReason::indexLocked);
    }
    // With no known phrase, the error shows standard error, or standard output when standard error
    // is empty.
    return SyncError::gitFailure(commandText, output.exitCode, errorExcerpt.empty() ? outputExcerpt : errorExcerpt);
}

SyncError SyncRepository::snapshotCommitFailure(const GitOutput& output) {
    static constexpr std::string_view note =
        " This snapshot had already staged your changes; they remain staged and nothing is lost. Commit them "
        "manually, or unstage with 'git restore --staged -- .' and sync again.";
    // "<snapshot>" takes the place of the real commit message in the error text.
    auto error = classifyFailure(output, {"commit", "-m", "<snapshot>"}, SyncRedactor());
    // The note is added to these two kinds alone; an unsafeState error, such as one for a locked
    // index, is returned as it is.
    if (error.kind == SyncError::Kind::missingIdentity || error.kind == SyncError::Kind::gitFailure) {
        error.text += note;
    }
    return error;
}

asio::awaitable<GitOutput> SyncRepository::runLocal(std::vector<std::string> arguments,
                                                    platform::EnvironmentMap environment) const {
    // SyncRedactor() knows no secrets, so only credentials inside http and https addresses are
    // hidden for local calls.
    auto result = co_await process.run(std::move(arguments), root, std::move(environment), SyncRedactor(), timeout);
    co_return std::move(result.output);
}

std::filesystem::path SyncRepository::resolvedRoot() const {
    std::error_code error;
    auto resolved = std::filesystem::canonical(root, error);
    // If the path cannot be resolved, the configured root is used unchanged.
    return error ? root : resolved;
}

}  // namespace sorvane::workspace
