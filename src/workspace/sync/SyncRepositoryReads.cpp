/*
 * Reads the state of a repository by running git and parsing its output. readStatus starts from
 * the porcelain status, then adds the distance to the origin branch and the operations in
 * progress, which it finds by testing for git's state files. validateWorkingTree and readStatus
 * throw when git fails, while the smaller queries answer with an empty optional, false or an empty
 * list. Answers about the remote come from remote-tracking refs, so they are only as fresh as the
 * last fetch or push.
 */
#include "workspace/sync/SyncRepository.h"

#include "platform/text/Utf8.h"

#include <charconv>
#include <fstream>
#include <iterator>

namespace sorvane::workspace {

namespace {

constexpr std::size_t excerptLimit = 1500;

// Empty pieces are kept so that a piece's position still tells which line it was: "a\n\nb\n" gives
// "a", "", "b" and a final "".
std::vector<std::string> splitKeepingEmpty(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        auto at = text.find(separator, start);
        pieces.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return pieces;
}

/// A decimal integer with an optional sign and nothing else.
std::optional<int> parseInteger(std::string_view text) {
    // std::from_chars accepts a minus sign but no plus, so a plus is removed by hand.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Overflow or leftover characters refuse the whole text: "12x" gives nothing, not 12.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A path git printed: the bytes of its output with at most one final line
// feed dropped. Folder names need not be UTF-8, and a decoded name would
// name another folder.
std::string printedPath(const GitOutput& output) {
    std::string text = output.standardOutput;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// git may print a state path relative to its working folder (".git/MERGE_HEAD") or as an absolute
// one; only the relative kind is joined to the root.
std::filesystem::path resolvedAgainst(const std::filesystem::path& root, const std::string& piece) {
    std::filesystem::path path(piece);
    if (path.is_relative()) path = root / path;
    return path.lexically_normal();
}

bool entryExists(const std::filesystem::path& path) {
    // The error_code overload does not throw on a failed lookup; a path that cannot be examined
    // counts as absent.
    std::error_code error;
    return std::filesystem::exists(path, error);
}

std::filesystem::path withoutSymlinks(const std::filesystem::path& path) {
    std::error_code error;
    auto resolved = std::filesystem::canonical(path, error);
    return error ? path : resolved;
}

}  // namespace

// readStatus looks its flags up by these exact names, so a name removed here makes its flag read
// false without any error.
const std::vector<std::string>& SyncRepository::stateFileNames() {
    static const std::vector<std::string> names{"MERGE_HEAD", "CHERRY_PICK_HEAD", "REVERT_HEAD", "BISECT_LOG",
                                                "rebase-merge", "rebase-apply", "index.lock"};
    return names;
}

asio::awaitable<void> SyncRepository::validateWorkingTree() const {
    const SyncRedactor redactor;
    auto bare = co_await runLocal(gitArguments("rev-parse", "--is-bare-repository"));
    if (bare.exitCode != 0) {
        throw SyncFailure(SyncError::repositoryInvalid(redactor.redactOutput(bare.standardError, excerptLimit)));
    }
    // Tested before --show-toplevel, which fails in a bare repository and would give a less clear
    // message.
    if (trimmedOutput(bare) == "true") {
        throw SyncFailure(SyncError::repositoryInvalid(resolvedRoot().string() + " is a bare repository."));
    }
    auto top = co_await runLocal(gitArguments("rev-parse", "--show-toplevel"));
    if (top.exitCode != 0) {
        throw SyncFailure(SyncError::repositoryInvalid(redactor.redactOutput(top.standardError, excerptLimit)));
    }
    // git searches upwards for a repository, so a plain folder inside a larger one passes the
    // checks above. With the root /a/notes inside the repository /a, git prints /a and the
    // mismatch stops the sync from committing all of /a.
    const auto expected = resolvedRoot().string();
    const auto actual = withoutSymlinks(printedPath(top)).string();
    if (expected != actual) throw SyncFailure(SyncError::repositoryRootMismatch(expected, actual));
}

asio::awaitable<SyncRepoStatus> SyncRepository::readStatus() const {
    platform::EnvironmentMap noOptionalLocks;
    // git status may take the index lock to write back refreshed file data; switching that off
    // keeps this read from getting in the way of another git command.
    noOptionalLocks["GIT_OPTIONAL_LOCKS"] = "0";
    // Listing untracked files one by one matters to snapshot, which recognizes an embedded
    // repository by an untracked path that still ends in "/". With -z, paths arrive unquoted.
    auto output = co_await runLocal(
        gitArguments("status", "--porcelain=v2", "--branch", "-z", "--untracked-files=all"), std::move(noOptionalLocks));
    if (output.exitCode != 0) {
        throw SyncFailure(SyncError::gitFailure("status --porcelain=v2", output.exitCode,
                                                SyncRedactor().redactOutput(output.standardError, excerptLimit)));
    }
    auto parsed = SyncRepoStatus::parsePorcelain(output.standardOutput);
    SyncRepoStatus status;
    status.repositoryRoot = root;
    status.branch = parsed.branch;
    status.isDetached = parsed.isDetached;
    status.isUnborn = parsed.isUnborn;
    status.changes = std::move(parsed.changes);
    // An unborn branch has no commit to compare. When the counts cannot be read, for example
    // because origin lacks the branch, ahead and behind keep their initial values.
    if (status.branch && !status.isUnborn) {
        if (auto counts = co_await aheadBehind("refs/remotes/origin/" + *status.branch)) {
            status.ahead = counts->ahead;
            status.behind = counts->behind;
        }
    }
    auto exists = co_await gitPathsExist(stateFileNames());
    const auto flag = [&exists](const char* name) {
        auto it = exists.find(name);
        return it != exists.end() && it->second;
    };
    status.isIndexLocked = flag("index.lock");
    status.isMergeInProgress = flag("MERGE_HEAD");
    // git keeps rebase state in one of two folders, depending on the rebase backend, so either one
    // counts.
    status.isRebaseInProgress = flag("rebase-merge") || flag("rebase-apply");
    status.isCherryPickInProgress = flag("CHERRY_PICK_HEAD");
    status.isRevertInProgress = flag("REVERT_HEAD");
    status.isBisectInProgress = flag("BISECT_LOG");
    co_return status;
}

asio::awaitable<std::optional<SyncRepository::AheadBehind>> SyncRepository::aheadBehind(std::string upstream) const {
    // The upstream stands left of the three dots, so git prints its side first: "2\t5\n" means 2
    // behind and 5 ahead.
    auto output = co_await runLocal(gitArguments("rev-list", "--left-right", "--count", upstream + "...HEAD"));
    if (output.exitCode != 0) co_return std::nullopt;
    std::vector<std::string> pieces;
    std::string current;
    for (char c : output.stdoutText()) {
        if (c == '\t' || c == '\n') {
            if (!current.empty()) pieces.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) pieces.push_back(std::move(current));
    if (pieces.size() != 2) co_return std::nullopt;
    auto behind = parseInteger(pieces[0]);
    auto ahead = parseInteger(pieces[1]);
    if (!behind || !ahead) co_return std::nullopt;
    co_return AheadBehind{*ahead, *behind};
}

asio::awaitable<std::map<std::string, bool>> SyncRepository::gitPathsExist(std::vector<std::string> names) const {
    std::map<std::string, bool> exists;
    // One git process answers for the whole list, printing one line for each --git-path in order,
    // so line i belongs to name i.
    std::vector<std::string> arguments{"rev-parse"};
    for (const auto& name : names) {
        arguments.push_back("--git-path");
        arguments.push_back(name);
    }
    auto combined = co_await runLocal(std::move(arguments));
    if (combined.exitCode == 0) {
        auto pieces = splitKeepingEmpty(combined.standardOutput, '\n');
        for (std::size_t i = 0; i < names.size() && i < pieces.size(); ++i) {
            exists[names[i]] = entryExists(resolvedAgainst(root, pieces[i]));
        }
        co_return exists;
    }
    // The combined call failed, so each name is asked for alone; a failure then marks just that
    // name as absent.
    for (const auto& name : names) {
        auto single = co_await runLocal(gitArguments("rev-parse", "--git-path", name));
        auto piece = printedPath(single);
        // An empty piece would resolve to the root itself, which exists, and the flag would be
        // wrongly set.
        exists[name] = single.exitCode == 0 && !piece.empty() && entryExists(resolvedAgainst(root, piece));
    }
    co_return exists;
}

asio::awaitable<std::optional<std::vector<std::string>>> SyncRepository::conflictedPathsFromMergeMessage() const {
    // Staging a resolution removes the conflict entries from the index, but git's message file can
    // still list the paths. "# Conflicts:" followed by "#\ta.md" and "#\tb/c.md" gives "a.md" and
    // "b/c.md"; the first line of another form ends the list.
    auto output = co_await runLocal(gitArguments("rev-parse", "--git-path", "MERGE_MSG"));
    if (output.exitCode != 0) co_return std::nullopt;
    std::ifstream file(resolvedAgainst(root, printedPath(output)), std::ios::binary);
    if (!file) co_return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(file)), {});
    if (file.bad()) co_return std::nullopt;
    std::vector<std::string> paths;
    bool inList = false;
    for (const auto& line : splitKeepingEmpty(platform::sanitizeUtf8(bytes), '\n')) {
        if (!inList) {
            inList = line == "# Conflicts:";
            continue;
        }
        if (!line.starts_with("#\t")) break;
        paths.push_back(line.substr(2));
    }
    if (paths.empty()) co_return std::nullopt;
    co_return paths;
}

asio::awaitable<std::optional<std::string>> SyncRepository::resolveRevision(std::string revision) const {
    auto output = co_await runLocal(gitArguments("rev-parse", "--verify", "--quiet", revision));
    if (output.exitCode != 0) co_return std::nullopt;
    auto text = trimmedOutput(output);
    if (text.empty()) co_return std::nullopt;
    co_return text;
}

asio::awaitable<std::optional<int>> SyncRepository::countCommits(std::string from, std::string to) const {
    // Counts what `to` reaches and `from` does not: in a line of commits A, B, C, going from A to
    // C gives 2. An unknown `from` gives no value, which differs from a count of zero.
    if (!co_await resolveRevision(from)) co_return std::nullopt;
    auto output = co_await runLocal(gitArguments("rev-list", "--count", from + ".." + to));
    if (output.exitCode != 0) co_return std::nullopt;
    co_return parseInteger(trimmedOutput(output));
}

asio::awaitable<std::optional<int>> SyncRepository::headCommitCount() const {
    auto output = co_await runLocal(gitArguments("rev-list", "--count", "HEAD"));
    if (output.exitCode != 0) co_return std::nullopt;
    co_return parseInteger(trimmedOutput(output));
}

asio::awaitable<bool> SyncRepository::remoteBranchExists(std::string branch) const {
    // The full ref name keeps a tag or local branch of the same name from answering.
    auto output = co_await runLocal(gitArguments("rev-parse", "--verify", "--quiet", "refs/remotes/origin/" + branch));
    co_return output.exitCode == 0;
}

asio::awaitable<std::vector<std::string>> SyncRepository::remoteBranchesUnrelatedToHead() const {
    static constexpr std::string_view prefix = "refs/remotes/origin/";
    auto listed = co_await runLocal(gitArguments("for-each-ref", "--format=%(refname)", std::string(prefix)));
    if (listed.exitCode != 0) co_return std::vector<std::string>{};
    std::vector<std::string> branches;
    const auto text = listed.stdoutText();
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + start, end - start);
        // origin/HEAD is a pointer to another branch, not a branch of its own.
        if (line.starts_with(prefix) && line != "refs/remotes/origin/HEAD") {
            branches.emplace_back(line.substr(prefix.size()));
        }
        start = end + 1;
    }
    for (const auto& branch : branches) {
        // merge-base succeeds when there is a common ancestor, and one related branch is enough to
        // return an empty list. An unborn HEAD would make each branch look unrelated, so callers
        // check first that HEAD resolves.
        auto base = co_await runLocal(gitArguments("merge-base", "HEAD", std::string(prefix) + branch));
        if (base.exitCode == 0) co_return std::vector<std::string>{};
    }
    co_return branches;
}

}  // namespace sorvane::workspace
