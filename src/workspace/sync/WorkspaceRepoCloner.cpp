/*
 * Clones a git remote into a folder that is missing or empty, then asks git whether the result is
 * a work tree. The remote and the target are checked first, so a refusal comes before git runs.
 * Two flags taken before the clone, whether the target existed and whether it held a ".git",
 * travel to discardFailedClone, which uses them to remove only what the attempt added. A clone
 * that throws, exits with an error or fails verification goes through that cleanup before its
 * error reaches the caller.
 */
#include "workspace/sync/WorkspaceRepoCloner.h"

#include "workspace/sync/RemoteURL.h"
#include "workspace/sync/SyncRepository.h"

#include <algorithm>

namespace sorvane::workspace {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t sampleLimit = 5;
constexpr std::size_t excerptLimit = 1500;

// Separates on what is already in the output, so an empty list gives an empty string and "a", "b"
// give "a, b".
std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& name : names) {
        if (!out.empty()) out += ", ";
        out += name;
    }
    return out;
}

/// What the clone added, and only that: the target when it was created here,
/// else a ".git" that was not there before. Removal errors are ignored; the
/// failure that led here is the one reported.
void discardFailedClone(const fs::path& target, bool targetExisted, bool gitFolderExisted) {
    std::error_code ignored;
    if (!targetExisted) {
        fs::remove_all(target, ignored);
    } else if (!gitFolderExisted && fs::exists(fs::symlink_status(target / ".git", ignored))) {
        fs::remove_all(target / ".git", ignored);
    }
}

}  // namespace

std::string CloneError::message() const {
    switch (kind) {
    case Kind::targetNotADirectory: return "Clone target " + path + " exists and is not a folder.";
    case Kind::targetNotEmpty:
        return "Clone target " + path + " is not empty (" + joined(sampleEntries) + "). Nothing was overwritten.";
    }
    // Reached only when kind holds a value outside the enum; both named kinds return above.
    return {};
}

asio::awaitable<fs::path> WorkspaceRepoCloner::clone(std::string remote, fs::path target,
                                                     std::shared_ptr<SyncCredentialProviding> credentialProvider,
                                                     double timeLimitSeconds, GitProcess process,
                                                     std::optional<fs::path> askpassBase) {
    // This form, not the given remote, goes to git, because git writes the clone URL into the new
    // repository's config.
    const auto remoteArgument = remoteURLWithoutCredentials(remote);
    if (!isAcceptedRemote(remoteArgument)) {
        // Refused before anything is created.
        throw SyncFailure(refusedRemoteError(SyncRedactor(remote, std::nullopt).redact(remoteArgument)));
    }

    const auto targetPath = target.string();
    std::error_code error;
    // Follows symbolic links, so a link to a folder is treated as that folder. A missing target
    // also sets error, which is why the type is tested before the error.
    const auto status = fs::status(target, error);
    bool targetExisted = false;
    if (fs::is_directory(status)) {
        std::vector<std::string> names;
        // A failed increment ends the loop too, so error has to be looked at before an empty list
        // may count as an empty folder.
        for (fs::directory_iterator it(target, error), end; !error && it != end; it.increment(error)) {
            names.push_back(it->path().filename().string());
        }
        if (error) throw fs::filesystem_error("cannot list the clone target", target, error);
        if (!names.empty()) {
            // Sorted before the cut, so the sample does not depend on listing order: seven entries
            // leave the first five by name.
            std::sort(names.begin(), names.end());
            if (names.size() > sampleLimit) names.resize(sampleLimit);
            throw CloneFailure(CloneError{CloneError::Kind::targetNotEmpty, targetPath, std::move(names)});
        }
        targetExisted = true;
    } else if (fs::exists(status)) {
        throw CloneFailure(CloneError{CloneError::Kind::targetNotADirectory, targetPath, {}});
    } else {
        // A missing path is the expected case here; any other error means the target's state is
        // unknown, and nothing is created.
        if (error && error != std::errc::no_such_file_or_directory) {
            throw fs::filesystem_error("cannot examine the clone target", target, error);
        }
        fs::create_directories(target);
    }
    // Must be read before git runs, or a ".git" made by the clone would look like an earlier one.
    // symlink_status looks at the entry itself, so a dangling link counts as present.
    const bool gitFolderExisted = fs::exists(fs::symlink_status(target / ".git", error));

    auto auth = co_await SyncRepository::makeAuth(remoteArgument, std::move(credentialProvider), askpassBase);
    if (auth.setupError) throw SyncFailure(*auth.setupError);

    std::vector<std::string> arguments = auth.extraArguments;
    // The extra arguments come before the subcommand, where git reads its global options. "--"
    // ends option parsing, so a remote or path starting with a dash stays an operand.
    arguments.insert(arguments.end(), {"clone", "--", remoteArgument, targetPath});
    GitProcess::Result cloned;
    try {
        cloned = co_await process.run(std::move(arguments), target.parent_path(), auth.environment, auth.redactor,
                                      timeLimitSeconds);
    } catch (...) {
        // The credential setup has to be undone on this path as well as after a normal return;
        // each path does it once, before the folder is cleaned up.
        auth.cleanupAction();
        discardFailedClone(target, targetExisted, gitFolderExisted);
        throw;
    }
    auth.cleanupAction();
    if (cloned.output.exitCode != 0) {
        discardFailedClone(target, targetExisted, gitFolderExisted);
        throw SyncFailure(SyncRepository::classifyFailure(cloned.output, {"clone", "--", remoteArgument, targetPath},
                                                          auth.redactor));
    }

    const SyncRedactor local;
    // A local query that needs no credentials, so it runs without the clone's environment or
    // redactor. Exit code 0 alone is not enough: the printed top-level path must also be
    // non-empty.
    auto verified = co_await process.run(gitArguments("rev-parse", "--show-toplevel"), target,
                                         platform::EnvironmentMap(), local, timeLimitSeconds);
    if (verified.output.exitCode == 0 && !trimmedOutput(verified.output).empty()) co_return target;
    discardFailedClone(target, targetExisted, gitFolderExisted);
    throw SyncFailure(SyncError::repositoryInvalid("clone reported success but " + targetPath + " is not a work tree: " +
                                                   local.redactOutput(verified.output.standardError, excerptLimit)));
}

}  // namespace sorvane::workspace
