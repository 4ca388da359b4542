#include "workspace/sync/SyncRepository.h"

#include "platform/text/Utf8.h"

#include <array>
#include <ctime>
#include <fnmatch.h>
#include <initializer_list>
#include <set>
#include <string_view>

namespace sorvane::workspace {

namespace {

constexpr std::size_t excerptLimit = 1500;

bool containsAny(std::string_view text, std::initializer_list<std::string_view> phrases) {
    for (auto phrase : phrases) {
        if (text.find(phrase) != std::string_view::npos) return true;
    }
    return false;
}

std::string isoStamp(std::chrono::system_clock::time_point when) {
    const auto seconds = std::chrono::system_clock::to_time_t(when);
    std::tm parts{};
    ::gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

std::vector<std::string> concatenated(std::vector<std::string> first, std::initializer_list<std::string> rest) {
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
}

std::vector<std::string> splitAtNul(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\0', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

/// Every folder above `path` ("a/b/c" gives "a" and "a/b").
std::vector<std::string> foldersAbove(const std::string& path) {
    std::vector<std::string> folders;
    for (auto slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        folders.push_back(path.substr(0, slash));
    }
    return folders;
}

// The names this application gives its own files while it writes them
// inside the library: a whole-file write's temporary file (".<name>.tmp-"
// and six characters), a printed PDF before it is moved into place
// (".<name>." eight hex digits ".tmp"), a stars note before it is published.
// Such a file lives for a moment only and is nobody's note; a sync that runs
// during the write must not commit it.
constexpr std::array<const char*, 3> ownTemporaryNames{".*.tmp-??????", ".*.????????.tmp", ".zrt-stars-*.tmp"};

bool isOwnTemporaryFile(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (const char* pattern : ownTemporaryNames) {
        if (::fnmatch(pattern, name.c_str(), 0) == 0) return true;
    }
    return false;
}

/// "add -A" of the whole tree except our temporary files, in any folder.
std::vector<std::string> addEverythingArguments() {
    std::vector<std::string> arguments{"add", "-A", "--", "."};
    for (const char* pattern : ownTemporaryNames) arguments.push_back(std::string(":(exclude,glob)**/") + pattern);
    return arguments;
}

}  // namespace

asio::awaitable<std::optional<int>> SyncRepository::snapshot(std::string message) const {
    auto status = co_await readStatus();
    if (status.isIndexLocked) throw SyncFailure(SyncError::unsafeState(SyncPauseReason::indexLocked));
    if (!status.unmergedChanges().empty()) {
        throw SyncFailure(SyncError::unsafeState(SyncPauseReason::unresolvedMergeConflicts));
    }
    // What the user staged is theirs to commit; it never goes into a sync commit.
    if (!status.stagedChanges().empty()) throw SyncFailure(SyncError::unsafeState(SyncPauseReason::stagedChangesPresent));
    // A temporary file that git already tracks was committed before such
    // names were left out; its change (in practice its deletion once the
    // write is over) is committed like any other, so the repository lets go
    // of it.
    std::size_t changedPaths = 0;
    std::vector<std::string> trackedTemporaryPaths;
    for (const auto& change : status.changes) {
        if (!isOwnTemporaryFile(change.path)) {
            ++changedPaths;
        } else if (change.statusCode != "??") {
            trackedTemporaryPaths.push_back(":(literal)" + change.path);
        }
    }
    changedPaths += trackedTemporaryPaths.size();
    if (changedPaths == 0) co_return std::nullopt;
    // git would commit a folder holding a repository of its own as a bare
    // pointer to that repository's commit, so none of its notes would reach
    // the remote. The status shows such a folder, and only such a folder, as
    // one untracked path ending in "/".
    std::string embedded;
    for (const auto& change : status.changes) {
        if (change.statusCode != "??" || !change.path.ends_with('/')) continue;
        if (!embedded.empty()) embedded += ", ";
        embedded += change.path;
    }
    if (!embedded.empty()) {
        throw SyncFailure(SyncError::repositoryInvalid(
            embedded + " holds a Git repository of its own; sync would record only a pointer to it and none of its "
                       "notes would reach the remote. Move it out of the library or list it in .gitignore, then "
                       "sync again. Nothing was staged."));
    }
    auto found = co_await effectiveIdentity();
    if (!found) throw SyncFailure(SyncError::missingIdentity(missingIdentityMessage()));
    const auto identityArguments = found->configArguments();

    auto addArguments = identityArguments;
    for (auto& argument : addEverythingArguments()) addArguments.push_back(std::move(argument));
    auto added = co_await runLocal(std::move(addArguments));
    if (added.exitCode != 0) throw SyncFailure(classifyFailure(added, {"add", "-A"}, SyncRedactor()));
    if (!trackedTemporaryPaths.empty()) {
        auto updateArguments = concatenated(identityArguments, {"add", "-u", "--"});
        updateArguments.insert(updateArguments.end(), trackedTemporaryPaths.begin(), trackedTemporaryPaths.end());
        auto updated = co_await runLocal(std::move(updateArguments));
        if (updated.exitCode != 0) throw SyncFailure(classifyFailure(updated, {"add", "-u"}, SyncRedactor()));
    }

    const auto commitMessage = message + " (" + isoStamp(wallClock()) + ")";
    auto commitArguments = concatenated(identityArguments, {"commit", "-m", commitMessage});
    auto committed = co_await runLocal(std::move(commitArguments));
    if (committed.exitCode == 0) co_return static_cast<int>(changedPaths);
    // git 2.39 says "nothing to commit" on standard output, older ones on
    // standard error: either way nothing was left staged.
    const auto said = platform::sanitizeUtf8(committed.standardOutput) + "\n" +
                      platform::sanitizeUtf8(committed.standardError);
    if (containsAny(said, {"nothing to commit", "no changes added to commit"})) co_return std::nullopt;
    throw SyncFailure(snapshotCommitFailure(committed));
}

asio::awaitable<void> SyncRepository::fetch() const {
    auto remote = co_await ensureOrigin(std::nullopt);
    auto auth = co_await makeAuth(remote, credentialProvider, askpassBase);
    const auto command = concatenated(auth.extraArguments, {"fetch", "--prune", "origin"});
    const auto redactor = auth.redactor;
    auto output = co_await run(gitArguments("fetch", "--prune", "origin"), std::move(auth));
    if (output.exitCode != 0) throw SyncFailure(classifyFailure(output, command, redactor));
}

asio::awaitable<void> SyncRepository::merge(std::string target, bool allowUnrelatedHistories) const {
    auto found = co_await effectiveIdentity();
    // Without an identity a fast-forward still works, but git on Linux would
    // guess an author from the host name for a merge commit; the guess is
    // switched off so that such a merge fails as missing identity.
    std::vector<std::string> arguments =
        found ? found->configArguments() : std::vector<std::string>{"-c", "user.useConfigOnly=true"};
    // A person's merge.autoStash would hide their unsaved edits in a stash,
    // and merge.ff would forbid the merge or force a needless merge commit:
    // the command line overrides both.
    arguments.insert(arguments.end(), {"merge", "--no-edit", "--ff", "--no-autostash"});
    if (allowUnrelatedHistories) arguments.push_back("--allow-unrelated-histories");
    arguments.push_back(target);
    // git replaces ignored files without asking, even with
    // --no-overwrite-ignore once the merge is more than a fast-forward; such a
    // note exists nowhere else, so the merge is refused as git refuses to
    // overwrite other untracked files.
    if (co_await mergeWouldReplaceIgnoredFiles(target)) {
        throw SyncFailure(SyncError::unsafeState(SyncPauseReason::localChangesWouldBeOverwrittenByMerge));
    }
    auto output = co_await runLocal(std::move(arguments));
    if (output.exitCode == 0) co_return;
    const std::vector<std::string> shown{"merge", "--no-edit", target};
    const auto said = platform::sanitizeUtf8(output.standardOutput) + "\n" + platform::sanitizeUtf8(output.standardError);
    if (containsAny(said, {"CONFLICT", "Automatic merge failed", "Merge conflict"})) {
        auto status = co_await readStatus();
        auto unmerged = status.unmergedChanges();
        if (!unmerged.empty()) {
            std::vector<std::string> paths;
            for (const auto& change : unmerged) paths.push_back(change.path);
            throw SyncFailure(SyncError::mergeConflicts(std::move(paths)));
        }
    }
    throw SyncFailure(classifyFailure(output, shown, SyncRedactor()));
}

asio::awaitable<bool> SyncRepository::mergeWouldReplaceIgnoredFiles(const std::string& target) const {
    auto ignored = co_await runLocal(gitArguments("ls-files", "-z", "--others", "--ignored", "--exclude-standard"));
    if (ignored.exitCode != 0) co_return false;
    const auto ignoredPaths = splitAtNul(ignored.standardOutput);
    if (ignoredPaths.empty()) co_return false;
    // What the merge brings in: the target's changes since the merge base, or
    // its whole tree when there is none (an unborn branch, unrelated histories).
    auto incoming = co_await runLocal(gitArguments("diff", "--name-only", "-z", "--no-renames", "--diff-filter=d",
                                                   "HEAD..." + target, "--"));
    if (incoming.exitCode != 0) {
        incoming = co_await runLocal(gitArguments("ls-tree", "-r", "-z", "--name-only", target, "--"));
        if (incoming.exitCode != 0) co_return false;
    }
    std::set<std::string> ignoredSet(ignoredPaths.begin(), ignoredPaths.end());
    std::set<std::string> holdingIgnored;
    for (const auto& path : ignoredPaths) {
        for (auto& folder : foldersAbove(path)) holdingIgnored.insert(std::move(folder));
    }
    for (const auto& path : splitAtNul(incoming.standardOutput)) {
        if (ignoredSet.contains(path) || holdingIgnored.contains(path)) co_return true;
        for (const auto& folder : foldersAbove(path)) {
            if (ignoredSet.contains(folder)) co_return true;
        }
    }
    co_return false;
}

asio::awaitable<void> SyncRepository::concludeMerge() const {
    auto found = co_await effectiveIdentity();
    if (!found) throw SyncFailure(SyncError::missingIdentity(missingIdentityMessage()));
    const auto arguments = concatenated(found->configArguments(), {"commit", "--no-edit"});
    const auto& auth = Auth::unauthenticated();
    auto output = co_await run(arguments, auth);
    if (output.exitCode != 0) throw SyncFailure(classifyFailure(output, arguments, auth.redactor));
}

asio::awaitable<void> SyncRepository::push(std::string branch) const {
    auto remote = co_await ensureOrigin(std::nullopt);
    auto auth = co_await makeAuth(remote, credentialProvider, askpassBase);
    const auto redactor = auth.redactor;
    const std::vector<std::string> arguments{"push", "origin", "HEAD:" + branch};
    auto output = co_await run(arguments, std::move(auth));
    if (output.exitCode == 0) co_return;
    auto excerpt = redactor.redactOutput(output.standardError, excerptLimit);
    if (containsAny(excerpt, {"[rejected]", "non-fast-forward", "fetch first"})) {
        throw SyncFailure(SyncError::pushRejected(std::move(excerpt)));
    }
    throw SyncFailure(classifyFailure(output, arguments, redactor));
}

}  // namespace sorvane::workspace
