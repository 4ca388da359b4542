#include "GitFixture.h"

#include "support/TempDir.h"

#include <fstream>

namespace sorvane::workspace::test {
namespace {

namespace fs = std::filesystem;
using Arguments = std::vector<std::string>;

const Arguments stateFileLookup{"rev-parse", "--git-path", "MERGE_HEAD", "--git-path", "CHERRY_PICK_HEAD",
                                "--git-path", "REVERT_HEAD", "--git-path", "BISECT_LOG", "--git-path",
                                "rebase-merge", "--git-path", "rebase-apply", "--git-path", "index.lock"};
const Arguments statusRead{"status", "--porcelain=v2", "--branch", "-z", "--untracked-files=all"};

class SyncRepositoryReads : public GitFixture {};

TEST_F(SyncRepositoryReads, StatusIsThreeCallsInOrderWithOptionalLocksOffForTheFirst) {
    makeRemoteAndClones();
    std::ofstream(work() / "notes.md") << "draft\n";
    git_.clear();
    auto repo = repository(work());
    auto status = await(repo.readStatus());

    auto calls = git_.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].arguments, statusRead);
    EXPECT_EQ(calls[0].optionalLocks, "0");
    EXPECT_EQ(calls[1].arguments, (Arguments{"rev-list", "--left-right", "--count", "refs/remotes/origin/main...HEAD"}));
    EXPECT_EQ(calls[1].optionalLocks, std::nullopt);
    EXPECT_EQ(calls[2].arguments, stateFileLookup);
    for (const auto& call : calls) {
        EXPECT_EQ(call.workingDirectory, fs::canonical(work()).string());
        EXPECT_EQ(call.askpass, std::nullopt);
    }

    EXPECT_EQ(status.repositoryRoot, work());
    EXPECT_EQ(status.branch, "main");
    EXPECT_FALSE(status.isUnborn);
    EXPECT_EQ(status.ahead, 0);
    EXPECT_EQ(status.behind, 0);
    EXPECT_EQ(status.changes, (std::vector<SyncFileChange>{{"??", "notes.md", std::nullopt}}));
    EXPECT_FALSE(status.isIndexLocked || status.isMergeInProgress || status.isRebaseInProgress ||
                 status.isCherryPickInProgress || status.isRevertInProgress || status.isBisectInProgress);
}

TEST_F(SyncRepositoryReads, FailedStatusShowsTheFixedCommand) {
    fixtureGit(dir_.path(), {"init", "-q", "-b", "main", "repo"});
    git_.setIntercept(R"(if [ "$1" = status ]; then echo 'fatal: index file corrupt' >&2; exit 128; fi)");
    EXPECT_EQ(awaitFailure(repository(dir_ / "repo").readStatus()),
              SyncError::gitFailure("status --porcelain=v2", 128, "fatal: index file corrupt"));
    EXPECT_EQ(git_.argumentLists().size(), 1u);
}

TEST_F(SyncRepositoryReads, FreshRepositoryIsUnbornAndRunsNoCount) {
    fixtureGit(dir_.path(), {"init", "-q", "-b", "main", "fresh"});
    std::ofstream(dir_ / "fresh" / "first note.md") << "hello\n";
    auto repo = repository(dir_ / "fresh");
    auto status = await(repo.readStatus());
    EXPECT_EQ(git_.argumentLists(), (std::vector<Arguments>{statusRead, stateFileLookup}));
    EXPECT_TRUE(status.isUnborn);
    EXPECT_EQ(status.branch, "main");
    EXPECT_EQ(status.ahead, std::nullopt);
    EXPECT_EQ(status.behind, std::nullopt);
    EXPECT_EQ(status.changes, (std::vector<SyncFileChange>{{"??", "first note.md", std::nullopt}}));
}

TEST_F(SyncRepositoryReads, CountsAheadAndBehindAndLeavesThemAbsentWithoutARemoteBranch) {
    makeRemoteAndClones();
    commitFile(other(), "b.md", "from the other machine\n");
    fixtureGit(other(), {"push", "-q", "origin", "HEAD:main"});
    fixtureGit(work(), {"fetch", "-q", "origin"});
    commitFile(work(), "a.md", "one\n");
    commitFile(work(), "a.md", "two\n");
    auto repo = repository(work());
    auto status = await(repo.readStatus());
    EXPECT_EQ(status.ahead, 2);
    EXPECT_EQ(status.behind, 1);

    fixtureGit(work(), {"switch", "-q", "-c", "local-only"});
    status = await(repo.readStatus());
    EXPECT_EQ(status.branch, "local-only");
    EXPECT_EQ(status.ahead, std::nullopt);
    EXPECT_EQ(status.behind, std::nullopt);
}

TEST_F(SyncRepositoryReads, StateFilesSetTheirFlagsAndALockDoesNotFailTheRead) {
    makeRemoteAndClones();
    auto gitDir = work() / ".git";
    std::ofstream(gitDir / "index.lock") << "";
    fs::create_directory(gitDir / "rebase-apply");
    std::ofstream(gitDir / "BISECT_LOG") << "";
    auto repo = repository(work());
    auto status = await(repo.readStatus());
    EXPECT_TRUE(status.isIndexLocked);
    EXPECT_TRUE(status.isRebaseInProgress);
    EXPECT_TRUE(status.isBisectInProgress);
    EXPECT_FALSE(status.isMergeInProgress);
    EXPECT_FALSE(status.isCherryPickInProgress);
    EXPECT_FALSE(status.isRevertInProgress);
}

TEST_F(SyncRepositoryReads, StateFilesFallBackToOneCallPerNameWhenTheCombinedCallFails) {
    makeRemoteAndClones();
    std::ofstream(work() / ".git" / "REVERT_HEAD") << "";
    // A git that refuses more than one --git-path.
    git_.setIntercept(R"(if [ "$1" = rev-parse ] && [ $# -gt 3 ]; then echo 'fatal: refused' >&2; exit 128; fi)");
    auto repo = repository(work());
    auto exists = await(repo.gitPathsExist(SyncRepository::stateFileNames()));
    auto lists = git_.argumentLists();
    ASSERT_EQ(lists.size(), 8u);
    EXPECT_EQ(lists[0], stateFileLookup);
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(lists[i + 1], (Arguments{"rev-parse", "--git-path", SyncRepository::stateFileNames()[i]}));
    }
    ASSERT_EQ(exists.size(), 7u);
    for (const auto& [name, present] : exists) EXPECT_EQ(present, name == "REVERT_HEAD") << name;
}

TEST_F(SyncRepositoryReads, ValidatesTheTopLevelOnly) {
    makeRemoteAndClones();
    fs::create_directory(work() / "sub");
    fs::create_directory_symlink(work(), dir_ / "linked");
    fs::create_directory(dir_ / "plain");

    git_.clear();
    await(repository(work()).validateWorkingTree());
    EXPECT_EQ(git_.argumentLists(),
              (std::vector<Arguments>{{"rev-parse", "--is-bare-repository"}, {"rev-parse", "--show-toplevel"}}));

    await(repository(dir_ / "linked").validateWorkingTree());

    auto mismatch = awaitFailure(repository(work() / "sub").validateWorkingTree());
    EXPECT_EQ(mismatch, SyncError::repositoryRootMismatch(fs::canonical(work() / "sub").string(),
                                                          fs::canonical(work()).string()));

    auto bare = awaitFailure(repository(remotePath()).validateWorkingTree());
    EXPECT_EQ(bare, SyncError::repositoryInvalid(fs::canonical(remotePath()).string() + " is a bare repository."));

    auto outside = awaitFailure(repository(dir_ / "plain").validateWorkingTree());
    EXPECT_EQ(outside.kind, SyncError::Kind::repositoryInvalid);
    EXPECT_NE(outside.text.find("not a git repository"), std::string::npos) << outside.text;
}

// Linux folder names are bytes: a library under a Latin-1 name (an old disk)
// is the same folder git names, and its linked work tree's state files are
// found under it.
TEST_F(SyncRepositoryReads, AFolderNameThatIsNotUtf8IsTakenAsItsBytes) {
    const fs::path parent = dir_ / "Notizb\xfc" "cher";
    fs::create_directory(parent);
    fixtureGit(parent, {"init", "-q", "-b", "main", "notes"});
    const fs::path notes = parent / "notes";
    commitFile(notes, "note.md", "hello\n");
    await(repository(notes).validateWorkingTree());

    fixtureGit(notes, {"worktree", "add", "-q", "-b", "side", (parent / "side").string()});
    await(repository(parent / "side").validateWorkingTree());
    std::ofstream(notes / ".git" / "worktrees" / "side" / "MERGE_HEAD") << fixtureGit(notes, {"rev-parse", "HEAD"});
    std::ofstream(notes / ".git" / "worktrees" / "side" / "MERGE_MSG") << "Merge\n\n# Conflicts:\n#\tnote.md\n";
    const auto status = await(repository(parent / "side").readStatus());
    EXPECT_TRUE(status.isMergeInProgress);
    EXPECT_EQ(await(repository(parent / "side").conflictedPathsFromMergeMessage()),
              std::vector<std::string>{"note.md"});
}

TEST_F(SyncRepositoryReads, MergeMessageListsTheConflictsOnly) {
    fixtureGit(dir_.path(), {"init", "-q", "-b", "main", "repo"});
    auto repo = repository(dir_ / "repo");
    auto message = dir_ / "repo" / ".git" / "MERGE_MSG";
    struct Case {
        const char* text;
        std::optional<std::vector<std::string>> paths;
    };
    const Case cases[] = {
        {"Merge branch 'x'\n\n# Conflicts:\n#\ta.md\n#\tdir/b c.md\n\n#\tafter.md\n",
         std::vector<std::string>{"a.md", "dir/b c.md"}},
        {"Merge branch 'x'\n#\ta.md\n", std::nullopt},
        {"Merge branch 'x'\n\n# Conflicts:", std::nullopt},
    };
    for (const auto& row : cases) {
        std::ofstream(message, std::ios::trunc) << row.text;
        EXPECT_EQ(await(repo.conflictedPathsFromMergeMessage()), row.paths) << row.text;
    }
    fs::remove(message);
    EXPECT_EQ(await(repo.conflictedPathsFromMergeMessage()), std::nullopt);
    EXPECT_EQ(git_.argumentLists().back(), (Arguments{"rev-parse", "--git-path", "MERGE_MSG"}));
}

TEST_F(SyncRepositoryReads, RevisionsAndCounts) {
    makeRemoteAndClones();
    commitFile(work(), "a.md", "one\n");
    auto repo = repository(work());

    git_.clear();
    EXPECT_EQ(await(repo.countCommits("refs/remotes/origin/main", "HEAD")), 1);
    EXPECT_EQ(git_.argumentLists(),
              (std::vector<Arguments>{{"rev-parse", "--verify", "--quiet", "refs/remotes/origin/main"},
                                      {"rev-list", "--count", "refs/remotes/origin/main..HEAD"}}));

    git_.clear();
    EXPECT_EQ(await(repo.countCommits("refs/remotes/origin/nothing", "HEAD")), std::nullopt);
    EXPECT_EQ(git_.argumentLists().size(), 1u) << "no rev-list for a revision that does not resolve";

    git_.clear();
    EXPECT_EQ(await(repo.headCommitCount()), 2);
    EXPECT_EQ(git_.argumentLists(), (std::vector<Arguments>{{"rev-list", "--count", "HEAD"}}));

    auto head = await(repo.resolveRevision("HEAD"));
    ASSERT_TRUE(head);
    EXPECT_EQ(*head, fixtureGit(work(), {"rev-parse", "HEAD"}).substr(0, 40));
    EXPECT_EQ(await(repo.resolveRevision("no-such-branch")), std::nullopt);

    fixtureGit(work(), {"branch", "local-only"});
    git_.clear();
    EXPECT_TRUE(await(repo.remoteBranchExists("main")));
    EXPECT_FALSE(await(repo.remoteBranchExists("local-only")));
    EXPECT_EQ(git_.argumentLists().back(),
              (Arguments{"rev-parse", "--verify", "--quiet", "refs/remotes/origin/local-only"}));
}

TEST_F(SyncRepositoryReads, AheadBehindReadsExactlyTwoNumbers) {
    fixtureGit(dir_.path(), {"init", "-q", "-b", "main", "repo"});
    auto repo = repository(dir_ / "repo");
    struct Case {
        const char* output;
        std::optional<SyncRepository::AheadBehind> counts;
    };
    const Case cases[] = {
        {"3\\t1\\n", SyncRepository::AheadBehind{1, 3}},
        {"7\\n", std::nullopt},
        {"1\\t2\\t3\\n", std::nullopt},
        {"x\\t1\\n", std::nullopt},
    };
    for (const auto& row : cases) {
        git_.setIntercept(std::string(R"(if [ "$1" = rev-list ]; then printf ')") + row.output + "'; exit 0; fi");
        EXPECT_EQ(await(repo.aheadBehind("refs/remotes/origin/main")), row.counts) << row.output;
    }
}

// ---- Identity and origin ----------------------------------------------------

TEST_F(SyncRepositoryReads, InjectedIdentityNeedsNoGit) {
    fixtureGit(dir_.path(), {"init", "-q", "-b", "main", "repo"});
    fixtureGit(dir_ / "repo", {"config", "user.name", "Configured"});
    fixtureGit(dir_ / "repo", {"config", "user.email", "configured@example.com"});
    auto injected = GitIdentity{"Injected", "injected@example.com"};
    EXPECT_EQ(await(repository(dir_ / "repo", injected).effectiveIdentity()), injected);
    EXPECT_TRUE(git_.calls().empty());
}

TEST_F(SyncRepositoryReads, ConfiguredIdentityNeedsBothValues) {
    fixtureGit(dir_.path(), {"init", "-q", "-b", "main", "repo"});
    auto repo = repository(dir_ / "repo", std::nullopt);
    EXPECT_EQ(await(repo.effectiveIdentity()), std::nullopt);
    EXPECT_EQ(git_.argumentLists(),
              (std::vector<Arguments>{{"config", "--get", "user.name"}, {"config", "--get", "user.email"}}));

    fixtureGit(dir_ / "repo", {"config", "user.name", "Ann Example"});
    EXPECT_EQ(await(repo.effectiveIdentity()), std::nullopt);
    fixtureGit(dir_ / "repo", {"config", "user.email", "ann@example.com"});
    EXPECT_EQ(await(repo.effectiveIdentity()), (GitIdentity{"Ann Example", "ann@example.com"}));
    fixtureGit(dir_ / "repo", {"config", "user.name", ""});
    EXPECT_EQ(await(repo.effectiveIdentity()), std::nullopt);
}

TEST_F(SyncRepositoryReads, MissingIdentityMessageNamesTheRepository) {
    fs::create_directory(dir_ / "real");
    fs::create_directory_symlink(dir_ / "real", dir_ / "link");
    auto repo = repository(dir_ / "link", std::nullopt);
    const auto resolved = fs::canonical(dir_ / "real").string();
    const auto configured = (dir_ / "link").string();
    EXPECT_EQ(repo.missingIdentityMessage(),
              "No Git author identity is available for " + resolved +
                  ", and none was injected. Sync needs an identity to create snapshot and merge commits; it will not "
                  "invent one and will not edit your global config. Configure one inside the repository, for "
                  "example:\n  git -C \"" + configured + "\" config user.name \"Your Name\"\n  git -C \"" +
                  configured + "\" config user.email \"you@example.com\"\nor inject an identity through "
                  "SyncServiceConfiguration.identity.");
}

TEST_F(SyncRepositoryReads, EnsureOriginAddsAMissingOriginWithoutCredentials) {
    fixtureGit(dir_.path(), {"init", "-q", "-b", "main", "repo"});
    auto repo = repository(dir_ / "repo");
    auto remote = await(repo.ensureOrigin(std::string("https://ann:s3cret@example.org/o/library.git")));
    EXPECT_EQ(remote, "https://example.org/o/library.git");
    EXPECT_EQ(git_.argumentLists(), (std::vector<Arguments>{{"remote", "get-url", "origin"},
                                                            {"remote", "add", "origin", "https://example.org/o/library.git"}}));
    EXPECT_EQ(fixtureGit(dir_ / "repo", {"config", "--get", "remote.origin.url"}), "https://example.org/o/library.git\n");
}

TEST_F(SyncRepositoryReads, EnsureOriginKeepsAnExistingOriginThatMatches) {
    fixtureGit(dir_.path(), {"init", "-q", "-b", "main", "repo"});
    const std::string existing = "https://x-access-token:tok@Example.org/O/Library.git";
    fixtureGit(dir_ / "repo", {"remote", "add", "origin", existing});
    auto repo = repository(dir_ / "repo");
    for (const char* configured : {"https://example.org/o/library", "https://example.org/o/library.git/",
                                   "HTTPS://EXAMPLE.ORG/O/LIBRARY"}) {
        EXPECT_EQ(await(repo.ensureOrigin(std::string(configured))), existing) << configured;
    }
    EXPECT_EQ(await(repo.ensureOrigin(std::nullopt)), existing);
    for (const auto& arguments : git_.argumentLists()) EXPECT_EQ(arguments[0] + arguments[1], "remoteget-url");
}

TEST_F(SyncRepositoryReads, EnsureOriginRefusesAnotherRemoteAndRewritesNothing) {
    fixtureGit(dir_.path(), {"init", "-q", "-b", "main", "repo"});
    fixtureGit(dir_ / "repo", {"remote", "add", "origin", "https://ann:old-secret@example.org/o/library.git"});
    auto repo = repository(dir_ / "repo");
    auto error = awaitFailure(repo.ensureOrigin(std::string("https://bob:new-secret@elsewhere.example/o/library.git")));
    EXPECT_EQ(error, SyncError::remoteURLMismatch("https://«redacted»@elsewhere.example/o/library.git",
                                                  "https://«redacted»@example.org/o/library.git"));
    EXPECT_EQ(fixtureGit(dir_ / "repo", {"config", "--get", "remote.origin.url"}),
              "https://ann:old-secret@example.org/o/library.git\n");
}

TEST_F(SyncRepositoryReads, EnsureOriginWithoutAnyRemoteFails) {
    fixtureGit(dir_.path(), {"init", "-q", "-b", "main", "repo"});
    auto error = awaitFailure(repository(dir_ / "repo").ensureOrigin(std::nullopt));
    EXPECT_EQ(error, SyncError::noOriginRemote(
                         "Repository " + fs::canonical(dir_ / "repo").string() +
                         " has no 'origin' remote and no remote URL was provided. Set one (git remote add origin "
                         "<url>) or pass SyncServiceConfiguration.remoteURL."));
}

TEST_F(SyncRepositoryReads, FailedOriginAddIsClassified) {
    fixtureGit(dir_.path(), {"init", "-q", "-b", "main", "repo"});
    git_.setIntercept(R"(if [ "$1 $2" = "remote add" ]; then echo 'error: could not lock config file' >&2; exit 255; fi)");
    EXPECT_EQ(awaitFailure(repository(dir_ / "repo").ensureOrigin(std::string("https://u:pw@example.org/r.git"))),
              SyncError::gitFailure("remote add origin https://example.org/r.git", 255,
                                    "error: could not lock config file"));
}

TEST_F(SyncRepositoryReads, EnsureOriginNeverAddsATransportHelperOrAnOption) {
    fixtureGit(dir_.path(), {"init", "-q", "-b", "main", "repo"});
    auto repo = repository(dir_ / "repo");
    for (const char* remote : {"ext::sh -c touch% /tmp/owned", "-x", "--upload-pack=touch /tmp/owned"}) {
        git_.clear();
        auto error = awaitFailure(repo.ensureOrigin(std::string(remote)));
        EXPECT_EQ(error.kind, SyncError::Kind::repositoryInvalid) << remote;
        EXPECT_EQ(git_.argumentLists(), (std::vector<Arguments>{{"remote", "get-url", "origin"}})) << remote;
    }
    EXPECT_EQ(await(repo.originURL()), std::nullopt);
}

}  // namespace
}  // namespace sorvane::workspace::test
