#include "GitFixture.h"

#include "platform/files/AtomicFile.h"
#include "support/TempDir.h"

#include <algorithm>
#include <fstream>

namespace sorvane::workspace::test {
namespace {

namespace fs = std::filesystem;
using Arguments = std::vector<std::string>;

const Arguments identityArguments{"-c", "user.name=Sync Bot", "-c", "user.email=sync@example.com"};

Arguments withIdentity(Arguments rest) {
    Arguments all = identityArguments;
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}

std::chrono::system_clock::time_point secondOfJanuary2026() {
    // 2026-01-02T03:04:05Z
    return std::chrono::system_clock::time_point(std::chrono::seconds(1767323045));
}

class SyncRepositorySteps : public GitFixture {
protected:
    void SetUp() override { makeRemoteAndClones(); }

    SyncRepository repo(std::optional<GitIdentity> identity = GitIdentity{"Sync Bot", "sync@example.com"}) {
        auto repository = GitFixture::repository(work(), std::move(identity));
        repository.wallClock = secondOfJanuary2026;
        return repository;
    }
    std::string staged() { return fixtureGit(work(), {"diff", "--cached", "--name-only"}); }
    /// Argument lists after the status read's three calls.
    std::vector<Arguments> afterStatus() {
        auto lists = git_.argumentLists();
        EXPECT_GE(lists.size(), 3u);
        return std::vector<Arguments>(lists.begin() + std::min<std::size_t>(3, lists.size()), lists.end());
    }
    /// "other" pushes a change to `file`; "work" commits a different one.
    void divergeOn(const std::string& file) {
        commitFile(other(), file, "theirs\n");
        fixtureGit(other(), {"push", "-q", "origin", "HEAD:main"});
        commitFile(work(), file, "ours\n");
    }
};

TEST_F(SyncRepositorySteps, SnapshotCommitsEveryChangeWithTheStampedMessage) {
    std::ofstream(work() / "README.md", std::ios::app) << "more\n";
    std::ofstream(work() / "new note.md") << "new\n";
    git_.clear();
    EXPECT_EQ(await(repo().snapshot("Quarlo sync snapshot")), 2);
    EXPECT_EQ(afterStatus(),
              (std::vector<Arguments>{withIdentity({"add", "-A", "--", ".", ":(exclude,glob)**/.*.tmp-??????",
                                                    ":(exclude,glob)**/.*.????????.tmp",
                                                    ":(exclude,glob)**/.zrt-stars-*.tmp"}),
                                      withIdentity({"commit", "-m", "Quarlo sync snapshot (2026-01-02T03:04:05Z)"})}));
    EXPECT_EQ(fixtureGit(work(), {"status", "--porcelain"}), "");
    EXPECT_EQ(fixtureGit(work(), {"log", "-1", "--format=%an <%ae>|%cn|%s"}),
              "Sync Bot <sync@example.com>|Sync Bot|Quarlo sync snapshot (2026-01-02T03:04:05Z)\n");
}

TEST_F(SyncRepositorySteps, CleanTreeSnapshotsNothingAndOnlyReadsTheStatus) {
    git_.clear();
    EXPECT_EQ(await(repo().snapshot("Quarlo sync snapshot")), std::nullopt);
    EXPECT_EQ(git_.argumentLists().size(), 3u);
}

TEST_F(SyncRepositorySteps, SnapshotLeavesWhatTheUserStagedAlone) {
    std::ofstream(work() / "README.md", std::ios::app) << "staged by hand\n";
    fixtureGit(work(), {"add", "README.md"});
    std::ofstream(work() / "loose.md") << "not staged\n";
    git_.clear();
    EXPECT_EQ(awaitFailure(repo().snapshot("Quarlo sync snapshot")),
              SyncError::unsafeState(SyncPauseReason::stagedChangesPresent));
    EXPECT_EQ(git_.argumentLists().size(), 3u);
    EXPECT_EQ(staged(), "README.md\n");
}

// git would commit a folder holding a repository of its own as a bare
// pointer: none of its notes would reach the remote, and notes put into that
// folder on another machine would be invisible to git there.
TEST_F(SyncRepositorySteps, SnapshotRefusesAFolderHoldingARepositoryOfItsOwn) {
    fs::create_directories(work() / "Projekt");
    // A cloned project, say, with notes of its own.
    fixtureGit(work() / "Projekt", {"init", "-q"});
    std::ofstream(work() / "Projekt" / "plan.md") << "plan\n";
    fixtureGit(work() / "Projekt", {"add", "plan.md"});
    fixtureGit(work() / "Projekt", {"commit", "-q", "-m", "plan"});
    std::ofstream(work() / "loose.md") << "x\n";
    const auto head = fixtureGit(work(), {"rev-parse", "HEAD"});
    auto error = awaitFailure(repo().snapshot("m"));
    EXPECT_EQ(error.kind, SyncError::Kind::repositoryInvalid);
    EXPECT_NE(error.message().find("Projekt/"), std::string::npos) << error.message();
    EXPECT_NE(error.message().find(".gitignore"), std::string::npos) << error.message();
    EXPECT_EQ(staged(), "");
    EXPECT_EQ(fixtureGit(work(), {"rev-parse", "HEAD"}), head);
    EXPECT_EQ(fixtureGit(work(), {"ls-files", "-s", "Projekt"}), "");
}

TEST_F(SyncRepositorySteps, SnapshotRefusesALockedIndex) {
    std::ofstream(work() / "loose.md") << "x\n";
    std::ofstream(work() / ".git" / "index.lock") << "";
    EXPECT_EQ(awaitFailure(repo().snapshot("m")), SyncError::unsafeState(SyncPauseReason::indexLocked));
    fs::remove(work() / ".git" / "index.lock");
}

TEST_F(SyncRepositorySteps, NothingToCommitOnEitherStreamIsNoSnapshot) {
    std::ofstream(work() / "loose.md") << "x\n";
    // git 2.39 prints the phrase on standard output, older versions on error.
    for (const char* stream : {"", ">&2"}) {
        git_.setIntercept(std::string(R"(case " $* " in *" commit -m "*) echo 'nothing to commit, working tree clean' )") +
                          stream + "; exit 1 ;; esac");
        EXPECT_EQ(await(repo().snapshot("m")), std::nullopt) << stream;
        fixtureGit(work(), {"reset", "-q"});
    }
}

TEST_F(SyncRepositorySteps, FailedSnapshotCommitSaysTheChangesStayStaged) {
    std::ofstream(work() / "loose.md") << "x\n";
    git_.setIntercept(R"(case " $* " in *" commit -m "*) echo 'fatal: disk on fire' >&2; exit 128 ;; esac)");
    auto error = awaitFailure(repo().snapshot("secret message"));
    EXPECT_EQ(error.kind, SyncError::Kind::gitFailure);
    EXPECT_EQ(error.command, "commit -m <snapshot>");
    EXPECT_EQ(error.exitCode, 128);
    EXPECT_TRUE(error.text.starts_with("fatal: disk on fire This snapshot had already staged your changes;"))
        << error.text;
    EXPECT_EQ(error.message().find("secret message"), std::string::npos);
    EXPECT_EQ(staged(), "loose.md\n");
}

TEST_F(SyncRepositorySteps, SnapshotWithoutIdentityStagesNothing) {
    std::ofstream(work() / "loose.md") << "x\n";
    git_.clear();
    auto repository = repo(std::nullopt);
    auto error = awaitFailure(repository.snapshot("m"));
    EXPECT_EQ(error, SyncError::missingIdentity(repository.missingIdentityMessage()));
    for (const auto& arguments : git_.argumentLists())
        EXPECT_EQ(std::find(arguments.begin(), arguments.end(), "add"), arguments.end());
    EXPECT_EQ(staged(), "");
}

// Files the application writes under a passing name while it saves: a sync
// that runs in the middle of the save must neither commit nor count them.
TEST_F(SyncRepositorySteps, SnapshotLeavesOurOwnTemporaryFilesOut) {
    fs::create_directories(work() / "notes" / "deep");
    const std::string longName(240, 'n');
    const std::vector<fs::path> temporaries{
        // A whole-file write's temporary file, also of a name it shortened.
        platform::temporaryPathBeside(work() / "README.md", ".tmp-Ab3xY9"),
        platform::temporaryPathBeside(work() / "notes" / "deep" / "日记 1.md", ".tmp-000000"),
        platform::temporaryPathBeside(work() / "notes" / (longName + ".md"), ".tmp-zZ9aA1"),
        // A printed PDF before it is moved into place.
        platform::temporaryPathBeside(work() / "notes" / "report.pdf", ".0a1b2c3d.tmp"),
        // A stars note before it is published.
        work() / ".zrt-stars-6F9619FF-8B86-D011-B42D-00C04FC964FF.tmp",
    };
    const auto writeTemporaries = [&] {
        for (const auto& path : temporaries) std::ofstream(path) << "half a save\n";
    };
    writeTemporaries();

    // Only temporary files: nothing to snapshot.
    EXPECT_EQ(await(repo().snapshot("m")), std::nullopt);
    EXPECT_EQ(fixtureGit(work(), {"rev-list", "--count", "HEAD"}), "1\n");

    // With a note beside them: the note alone is committed and counted.
    std::ofstream(work() / "notes" / "deep" / "kept.md") << "kept\n";
    std::ofstream(work() / "notes" / ".hidden.md") << "a note of the user's\n";
    EXPECT_EQ(await(repo().snapshot("m")), 2);
    EXPECT_EQ(fixtureGit(work(), {"show", "--name-only", "--format=", "HEAD"}),
              "notes/.hidden.md\nnotes/deep/kept.md\n");
    EXPECT_EQ(staged(), "");
    for (const auto& path : temporaries) EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_EQ(fixtureGit(work(), {"ls-files", "--", ":(glob)**/.*.tmp*", ":(glob)**/.zrt-stars-*"}), "");
}

// A version that did not yet leave them out committed such a file; once it is
// gone from the folder its deletion is committed like any other, instead of
// staying a change no snapshot ever takes and a file the remote keeps.
TEST_F(SyncRepositorySteps, SnapshotLetsGoOfATemporaryFileCommittedEarlier) {
    const auto committed = platform::temporaryPathBeside(work() / "notes" / "old.md", ".tmp-Ab3xY9");
    const auto relative = fs::relative(committed, work()).string();
    commitFile(work(), relative, "half a save\n");
    fs::remove(committed);
    // A temporary file being written right now stays out all the same.
    const auto writing = platform::temporaryPathBeside(work() / "notes" / "new.md", ".tmp-zZ9aA1");
    std::ofstream(writing) << "half a save\n";

    EXPECT_EQ(await(repo().snapshot("m")), 1);
    EXPECT_EQ(fixtureGit(work(), {"show", "--name-status", "--format=", "HEAD"}), "D\t" + relative + "\n");
    EXPECT_EQ(fixtureGit(work(), {"ls-files", "--", "notes"}), "");
    EXPECT_EQ(fixtureGit(work(), {"status", "--porcelain", "--untracked-files=no"}), "");
    EXPECT_EQ(await(repo().snapshot("m")), std::nullopt);
}

TEST_F(SyncRepositorySteps, FetchOverFileNeedsNoCredentials) {
    commitFile(other(), "b.md", "b\n");
    fixtureGit(other(), {"push", "-q", "origin", "HEAD:main"});
    auto provider = std::make_shared<FixedCredentialProvider>(SyncCredential{"x-access-token", "tok"});
    auto repository = repo();
    repository.credentialProvider = provider;
    git_.clear();
    await(repository.fetch());
    auto calls = git_.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].arguments, (Arguments{"remote", "get-url", "origin"}));
    EXPECT_EQ(calls[1].arguments, (Arguments{"fetch", "--prune", "origin"}));
    EXPECT_EQ(calls[1].askpass, std::nullopt);
    EXPECT_EQ(provider->askCount(), 0);
    EXPECT_EQ(await(repository.aheadBehind("refs/remotes/origin/main")), (SyncRepository::AheadBehind{0, 1}));
}

TEST_F(SyncRepositorySteps, FetchWithoutOriginFails) {
    fixtureGit(work(), {"remote", "remove", "origin"});
    EXPECT_EQ(awaitFailure(repo().fetch()).kind, SyncError::Kind::noOriginRemote);
}

TEST_F(SyncRepositorySteps, FastForwardNeedsNoIdentity) {
    commitFile(other(), "b.md", "b\n");
    fixtureGit(other(), {"push", "-q", "origin", "HEAD:main"});
    fixtureGit(work(), {"fetch", "-q", "origin"});
    git_.clear();
    await(repo(std::nullopt).merge("refs/remotes/origin/main", false));
    EXPECT_EQ(git_.argumentLists().back(),
              (Arguments{"-c", "user.useConfigOnly=true", "merge", "--no-edit", "--ff", "--no-autostash",
                         "refs/remotes/origin/main"}));
    EXPECT_TRUE(fs::exists(work() / "b.md"));
}

TEST_F(SyncRepositorySteps, MergeCommitWithoutIdentityIsMissingIdentity) {
    commitFile(other(), "b.md", "b\n");
    fixtureGit(other(), {"push", "-q", "origin", "HEAD:main"});
    commitFile(work(), "a.md", "a\n");
    fixtureGit(work(), {"fetch", "-q", "origin"});
    auto error = awaitFailure(repo(std::nullopt).merge("refs/remotes/origin/main", false));
    EXPECT_EQ(error, SyncError::missingIdentity(
                         "git needed a commit author but none is available (merge --no-edit refs/remotes/origin/main)."));
}

TEST_F(SyncRepositorySteps, MergeWithIdentityAndUnrelatedHistories) {
    commitFile(other(), "b.md", "b\n");
    fixtureGit(other(), {"push", "-q", "origin", "HEAD:main"});
    commitFile(work(), "a.md", "a\n");
    fixtureGit(work(), {"fetch", "-q", "origin"});
    git_.clear();
    await(repo().merge("refs/remotes/origin/main", true));
    EXPECT_EQ(git_.argumentLists(),
              (std::vector<Arguments>{
                  {"ls-files", "-z", "--others", "--ignored", "--exclude-standard"},
                  withIdentity({"merge", "--no-edit", "--ff", "--no-autostash", "--allow-unrelated-histories",
                                "refs/remotes/origin/main"})}));
    EXPECT_EQ(fixtureGit(work(), {"log", "-1", "--format=%an|%P"}).substr(0, 9), "Sync Bot|");
}

// A person's own merge settings (here in the clone's configuration, as they
// would be in ~/.gitconfig) must not change what the sync merge does: it never
// stashes, and it fast-forwards when it can and merges when it must.
TEST_F(SyncRepositorySteps, MergeGoesItsOwnWayWhateverTheMergeSettings) {
    struct Case {
        const char* key;
        const char* value;
        const char* incoming;  // the file "other" changes on the remote
        bool localCommit;      // a commit here too, so a merge commit is needed
        bool localEdit;        // an uncommitted edit here of the incoming file
        bool refused;          // fails as local changes that would be overwritten
        int parents;           // of HEAD afterwards, when not refused
    };
    const std::vector<Case> cases{
        {"merge.autoStash", "true", "README.md", false, true, true, 0},
        {"merge.ff", "only", "ff-only.md", true, false, false, 2},
        {"merge.ff", "false", "ff-false.md", false, false, false, 1},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        const auto clone = dir_.path() / ("settings-" + std::to_string(index++));
        fixtureGit(dir_.path(), {"clone", "-q", remoteURL(), clone.string()});
        fixtureGit(clone, {"config", c.key, c.value});
        fixtureGit(other(), {"pull", "-q", "origin", "main"});
        commitFile(other(), c.incoming, std::string("theirs ") + c.incoming + "\n");
        fixtureGit(other(), {"push", "-q", "origin", "HEAD:main"});
        if (c.localCommit) commitFile(clone, std::string("mine-") + c.value + ".md", "mine\n");
        fixtureGit(clone, {"fetch", "-q", "origin"});
        if (c.localEdit) std::ofstream(clone / c.incoming, std::ios::trunc) << "my unsaved edit\n";
        // Without an identity, so that a needless merge commit would fail.
        auto repository = GitFixture::repository(clone, c.localCommit ? repo().identity : std::nullopt);
        if (c.refused) {
            EXPECT_EQ(awaitFailure(repository.merge("refs/remotes/origin/main", false)),
                      SyncError::unsafeState(SyncPauseReason::localChangesWouldBeOverwrittenByMerge));
            EXPECT_EQ(sorvane::test::readFile(clone / c.incoming), "my unsaved edit\n");
        } else {
            EXPECT_NO_THROW(await(repository.merge("refs/remotes/origin/main", false)));
            const auto parents = fixtureGit(clone, {"log", "-1", "--format=%P"});
            EXPECT_EQ(std::count(parents.begin(), parents.end(), ' ') + 1, c.parents) << parents;
            EXPECT_TRUE(fs::exists(clone / c.incoming));
        }
        EXPECT_EQ(fixtureGit(clone, {"stash", "list"}), "");
    }
}

TEST_F(SyncRepositorySteps, ConflictLeavesTheMergeInProgressWithItsMarkers) {
    divergeOn("a.md");
    fixtureGit(work(), {"fetch", "-q", "origin"});
    auto repository = repo();
    auto error = awaitFailure(repository.merge("refs/remotes/origin/main", false));
    EXPECT_EQ(error, SyncError::mergeConflicts({"a.md"}));
    auto text = sorvane::test::readFile(work() / "a.md");
    EXPECT_NE(text.find("<<<<<<<"), std::string::npos) << text;
    EXPECT_NE(text.find(">>>>>>>"), std::string::npos) << text;
    auto status = await(repository.readStatus());
    EXPECT_TRUE(status.isMergeInProgress);
    EXPECT_EQ(await(repository.conflictedPathsFromMergeMessage()), (std::vector<std::string>{"a.md"}));
    EXPECT_EQ(awaitFailure(repository.snapshot("m")), SyncError::unsafeState(SyncPauseReason::unresolvedMergeConflicts));

    // Resolved by a person, then recorded with git's prepared message.
    std::ofstream(work() / "a.md", std::ios::trunc) << "both\n";
    fixtureGit(work(), {"add", "a.md"});
    git_.clear();
    await(repository.concludeMerge());
    EXPECT_EQ(git_.argumentLists(), (std::vector<Arguments>{withIdentity({"commit", "--no-edit"})}));
    EXPECT_FALSE(await(repository.readStatus()).isMergeInProgress);
}

TEST_F(SyncRepositorySteps, ConflictWordsWithoutUnmergedPathsAreAClassifiedFailure) {
    git_.setIntercept(R"(case " $* " in *" merge "*) echo 'CONFLICT (content): Merge conflict in a.md'; exit 1 ;; esac)");
    auto error = awaitFailure(repo().merge("refs/remotes/origin/main", false));
    EXPECT_EQ(error, SyncError::gitFailure("merge --no-edit refs/remotes/origin/main", 1,
                                           "CONFLICT (content): Merge conflict in a.md"));
}

TEST_F(SyncRepositorySteps, MergeRefusingToOverwriteLocalChanges) {
    divergeOn("a.md");
    fixtureGit(work(), {"reset", "-q", "--hard", "HEAD~1"});
    fixtureGit(work(), {"fetch", "-q", "origin"});
    std::ofstream(work() / "a.md") << "untracked in the way\n";
    EXPECT_EQ(awaitFailure(repo().merge("refs/remotes/origin/main", false)),
              SyncError::unsafeState(SyncPauseReason::localChangesWouldBeOverwrittenByMerge));
    EXPECT_EQ(sorvane::test::readFile(work() / "a.md"), "untracked in the way\n");
}

// git's merge treats ignored files as expendable: it overwrites an ignored
// note with an incoming file of the same path, and deletes an ignored folder
// for an incoming file of that name, without a word. Notes kept out of the
// repository (here through this machine's own exclude list) must survive.
TEST_F(SyncRepositorySteps, MergeNeverReplacesIgnoredFiles) {
    struct Case {
        const char* name;
        bool localCommit;  // a real merge instead of a fast-forward
        bool unborn;       // no commit here yet, so no merge base
        std::vector<std::string> ignoredLocally;
        std::string incoming;
        bool refused;
    };
    const std::vector<Case> cases{
        {"same path, fast-forward", false, false, {"private.md"}, "private.md", true},
        {"same path, merge commit", true, false, {"private.md"}, "private.md", true},
        {"same path, unborn branch", false, true, {"private.md"}, "private.md", true},
        {"file where an ignored folder is", true, false, {"drafts/x.md"}, "drafts", true},
        {"folder where an ignored file is", false, false, {"journal"}, "journal/2026.md", true},
        {"ignored file the merge does not touch", true, false, {"private.md"}, "elsewhere.md", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sorvane::test::TempDir scratch("ignored");
        fixtureGit(scratch.path(), {"init", "-q", "--bare", "-b", "main", "remote.git"});
        const auto remote = "file://" + (scratch.path() / "remote.git").string();
        fixtureGit(scratch.path(), {"clone", "-q", remote, "mine"});
        const auto mine = scratch.path() / "mine";
        commitFile(mine, "README.md", "# Library\n");
        fixtureGit(mine, {"push", "-q", "origin", "HEAD:main"});
        fixtureGit(scratch.path(), {"clone", "-q", remote, "theirs"});
        commitFile(scratch.path() / "theirs", c.incoming, "theirs\n");
        fixtureGit(scratch.path() / "theirs", {"push", "-q", "origin", "HEAD:main"});
        if (c.localCommit) commitFile(mine, "ours.md", "ours\n");
        if (c.unborn) {
            fs::remove_all(mine);
            fixtureGit(scratch.path(), {"init", "-q", "-b", "main", "mine"});
            fixtureGit(mine, {"remote", "add", "origin", remote});
        }
        std::ofstream exclude(mine / ".git/info/exclude", std::ios::app);
        for (const auto& path : c.ignoredLocally) {
            exclude << path.substr(0, path.find('/')) << "\n";
            fs::create_directories((mine / path).parent_path());
            std::ofstream(mine / path) << "only on this machine\n";
        }
        exclude.close();
        fixtureGit(mine, {"fetch", "-q", "origin"});
        const auto before = c.unborn ? std::string() : fixtureGit(mine, {"rev-parse", "HEAD"});

        auto repository = GitFixture::repository(mine);
        if (c.refused) {
            EXPECT_EQ(awaitFailure(repository.merge("refs/remotes/origin/main", c.unborn)),
                      SyncError::unsafeState(SyncPauseReason::localChangesWouldBeOverwrittenByMerge));
            if (!c.unborn) EXPECT_EQ(fixtureGit(mine, {"rev-parse", "HEAD"}), before);
            EXPECT_FALSE(await(repository.readStatus()).isMergeInProgress);
        } else {
            await(repository.merge("refs/remotes/origin/main", false));
            EXPECT_EQ(sorvane::test::readFile(mine / c.incoming), "theirs\n");
        }
        for (const auto& path : c.ignoredLocally) {
            EXPECT_EQ(sorvane::test::readFile(mine / path), "only on this machine\n") << path;
        }
    }
}

TEST_F(SyncRepositorySteps, ConcludeMergeWithoutIdentityRunsNoCommit) {
    git_.clear();
    auto repository = repo(std::nullopt);
    EXPECT_EQ(awaitFailure(repository.concludeMerge()),
              SyncError::missingIdentity(repository.missingIdentityMessage()));
    for (const auto& arguments : git_.argumentLists()) EXPECT_EQ(arguments[0], "config");
}

TEST_F(SyncRepositorySteps, PushUpdatesOrCreatesTheRemoteBranch) {
    commitFile(work(), "a.md", "a\n");
    git_.clear();
    await(repo().push("main"));
    await(repo().push("feature"));
    auto lists = git_.argumentLists();
    ASSERT_EQ(lists.size(), 4u);
    EXPECT_EQ(lists[1], (Arguments{"push", "origin", "HEAD:main"}));
    EXPECT_EQ(lists[3], (Arguments{"push", "origin", "HEAD:feature"}));
    const auto head = fixtureGit(work(), {"rev-parse", "HEAD"});
    EXPECT_EQ(fixtureGit(remotePath(), {"rev-parse", "main"}), head);
    EXPECT_EQ(fixtureGit(remotePath(), {"rev-parse", "feature"}), head);
}

TEST_F(SyncRepositorySteps, StalePushIsRejected) {
    divergeOn("a.md");
    auto error = awaitFailure(repo().push("main"));
    EXPECT_EQ(error.kind, SyncError::Kind::pushRejected);
    EXPECT_NE(error.text.find("[rejected]"), std::string::npos) << error.text;
    EXPECT_TRUE(error.message().starts_with("Remote rejected the push: "));
}

TEST_F(SyncRepositorySteps, RejectedPushHidesCredentialsInGitsWords) {
    git_.setIntercept(R"(case " $* " in *" push "*)
  echo 'To https://x-access-token:ghp_SECRET@example.org/o/r.git' >&2
  echo ' ! [rejected]        HEAD -> main (fetch first)' >&2
  exit 1 ;; esac)");
    auto error = awaitFailure(repo().push("main"));
    EXPECT_EQ(error, SyncError::pushRejected("To https://«redacted»@example.org/o/r.git\n"
                                             " ! [rejected]        HEAD -> main (fetch first)"));
}

TEST_F(SyncRepositorySteps, OtherPushFailuresShowThePushCommandOnly) {
    git_.setIntercept(R"(case " $* " in *" push "*) echo 'fatal: Authentication failed' >&2; exit 128 ;; esac)");
    EXPECT_EQ(awaitFailure(repo().push("main")),
              SyncError::gitFailure("push origin HEAD:main", 128, "fatal: Authentication failed"));
}

}  // namespace
}  // namespace sorvane::workspace::test
