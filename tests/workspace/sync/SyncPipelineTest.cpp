#include "SyncServiceFixture.h"

#include "support/TempDir.h"

namespace sorvane::workspace::test {
namespace {

using Lines = std::vector<std::string>;

class SyncPipeline : public SyncServiceFixture {
protected:
    void SetUp() override { makeRemoteAndClones(); }

    /// A repository with no commit at `dir`, whose origin the run adds.
    std::filesystem::path freshRepository(const std::string& name) {
        fixtureGit(dir_.path(), {"init", "-q", "-b", "main", name});
        return dir_.path() / name;
    }
};

TEST_F(SyncPipeline, CleanAndLevelOnlyFetches) {
    makeService();
    auto outcome = runSync();
    EXPECT_EQ(sink_->lines(), (Lines{"operationStarted", "start preflight", "finish preflight", "start fetch",
                                     "finish fetch", "completed"}));
    SyncSummary expected;
    expected.branch = "main";
    EXPECT_EQ(summaryOf(outcome), expected);
}

TEST_F(SyncPipeline, OneChangedFileIsSnapshotAndPushed) {
    write(work() / "note.md", "new\n");
    makeService();
    auto outcome = runSync();
    EXPECT_EQ(sink_->lines(),
              (Lines{"operationStarted", "start preflight", "finish preflight", "start snapshot",
                     "finish snapshot (1 paths)", "start fetch", "finish fetch", "start push", "finish push",
                     "completed"}));
    SyncSummary expected{true, 1, 0, 1, false, "main"};
    EXPECT_EQ(summaryOf(outcome), expected);
    EXPECT_EQ(fixtureGit(remotePath(), {"log", "-1", "--format=%s", "main"}),
              "Quarlo sync snapshot (2026-01-02T03:04:05Z)\n");
}

TEST_F(SyncPipeline, NothingToCommitGivesASnapshotWithoutDetail) {
    write(work() / "note.md", "new\n");
    git_.setIntercept(R"(case " $* " in *" commit -m "*) echo 'nothing to commit, working tree clean'; exit 1 ;; esac)");
    makeService();
    auto outcome = runSync();
    EXPECT_EQ(sink_->lines(), (Lines{"operationStarted", "start preflight", "finish preflight", "start snapshot",
                                     "finish snapshot", "start fetch", "finish fetch", "completed"}));
    EXPECT_FALSE(summaryOf(outcome).snapshotCreated);
    EXPECT_EQ(summaryOf(outcome).snapshotFileCount, std::nullopt);
}

TEST_F(SyncPipeline, NewBranchIsCreatedOnTheRemote) {
    fixtureGit(work(), {"switch", "-q", "-c", "notes"});
    commitFile(work(), "a.md", "a\n");
    makeService();
    auto outcome = runSync();
    EXPECT_EQ(sink_->lines(), (Lines{"operationStarted", "start preflight", "finish preflight", "start fetch",
                                     "finish fetch", "start push", "finish push", "completed"}));
    SyncSummary expected{false, std::nullopt, 0, 2, true, "notes"};
    EXPECT_EQ(summaryOf(outcome), expected);
    EXPECT_EQ(fixtureGit(remotePath(), {"rev-parse", "notes"}), fixtureGit(work(), {"rev-parse", "HEAD"}));
}

// A library begun with "git init" on master, and a remote begun on main (a
// hosting site's first README): pushing master would leave the notes on a
// second branch beside main, which a restore on another computer never checks
// out. The run stops and says how to join the two instead.
TEST_F(SyncPipeline, ABranchOfItsOwnHistoryIsNotPushedBesideTheRemotesBranches) {
    fixtureGit(dir_.path(), {"init", "-q", "-b", "master", "own"});
    const auto root = dir_.path() / "own";
    write(root / "note.md", "mine\n");
    makeService(configuration(root));
    auto outcome = runSync();
    const auto& error = errorOf(outcome);
    EXPECT_EQ(error.kind, SyncError::Kind::repositoryInvalid);
    const auto shown = root.string();
    EXPECT_EQ(error.message(),
              "Not a usable Git repository: the remote has no branch master, and its branches (main) share no "
              "history with this library, so sync would push master beside them instead of keeping the library in "
              "step with them. Nothing was pushed. To join them, run git -C \"" + shown +
                  "\" branch -m master main and git -C \"" + shown +
                  "\" merge --allow-unrelated-histories origin/main, then sync again.");
    EXPECT_EQ(sink_->lines().back(), "failed " + error.message());
    EXPECT_EQ(fixtureGit(remotePath(), {"for-each-ref", "--format=%(refname)"}), "refs/heads/main\n");

    // Joined as the text says, the next run syncs main.
    fixtureGit(root, {"branch", "-m", "master", "main"});
    fixtureGit(root, {"merge", "-q", "--no-edit", "--allow-unrelated-histories", "origin/main"});
    sink_->events.clear();
    EXPECT_EQ(summaryOf(runSync()).branch, "main");
    EXPECT_EQ(fixtureGit(remotePath(), {"show", "main:note.md"}), "mine\n");
}

TEST_F(SyncPipeline, EmptyRepositoryAndRemoteWithoutItsBranchDoNothing) {
    fixtureGit(dir_.path(), {"init", "-q", "--bare", "-b", "main", "empty.git"});
    auto root = freshRepository("fresh");
    auto config = configuration(root);
    config.remoteURL = "file://" + (dir_.path() / "empty.git").string();
    makeService(config);
    auto outcome = runSync();
    EXPECT_EQ(sink_->lines(), (Lines{"operationStarted", "start preflight", "finish preflight", "start fetch",
                                     "finish fetch", "completed"}));
    SyncSummary expected;
    expected.branch = "main";
    EXPECT_EQ(summaryOf(outcome), expected);
}

TEST_F(SyncPipeline, UnbornBranchMergesTheRemoteBranchAsUnrelatedHistory) {
    auto root = freshRepository("fresh");
    makeService(configuration(root));
    auto outcome = runSync();
    EXPECT_EQ(sink_->lines(),
              (Lines{"operationStarted", "start preflight", "finish preflight", "start fetch", "finish fetch",
                     "start merge", "finish merge", "start push", "finish push", "completed"}));
    EXPECT_EQ(summaryOf(outcome).commitsPulled, 0);
    EXPECT_EQ(sorvane::test::readFile(root / "README.md"), "# Library\n");
    bool allowedUnrelated = false;
    for (const auto& arguments : git_.argumentLists()) {
        if (std::find(arguments.begin(), arguments.end(), "merge") != arguments.end()) {
            allowedUnrelated = std::find(arguments.begin(), arguments.end(), "--allow-unrelated-histories") !=
                               arguments.end();
        }
    }
    EXPECT_TRUE(allowedUnrelated);
}

// A remote on a backup drive or a mounted share is a folder path, as git
// itself takes it, whether it is already the origin or typed as the remote.
TEST_F(SyncPipeline, AFolderPathRemoteIsFetchedAndPushed) {
    struct Case {
        const char* name;
        bool alreadyOrigin;
    };
    for (const auto& c : {Case{"existing origin", true}, Case{"configured remote", false}}) {
        SCOPED_TRACE(c.name);
        const auto root = freshRepository(std::string("path-") + (c.alreadyOrigin ? "origin" : "configured"));
        auto config = configuration(root);
        if (c.alreadyOrigin) {
            fixtureGit(root, {"remote", "add", "origin", remotePath().string()});
            config.remoteURL = std::nullopt;
        } else {
            config.remoteURL = remotePath().string();
        }
        write(root / (std::string(c.name) + ".md"), "from a folder remote\n");
        makeService(config);
        auto outcome = runSync();
        ASSERT_TRUE(std::holds_alternative<sync_outcome::Completed>(outcome))
            << (std::holds_alternative<sync_outcome::Failed>(outcome) ? errorOf(outcome).message() : "paused");
        EXPECT_EQ(fixtureGit(remotePath(), {"rev-parse", "main"}), fixtureGit(root, {"rev-parse", "HEAD"}));
        EXPECT_EQ(fixtureGit(root, {"remote", "get-url", "origin"}), remotePath().string() + "\n");
    }
}

TEST_F(SyncPipeline, RemoteAheadIsMergedAndNothingPushed) {
    commitFile(other(), "a.md", "a\n");
    commitFile(other(), "b.md", "b\n");
    fixtureGit(other(), {"push", "-q", "origin", "HEAD:main"});
    makeService();
    auto outcome = runSync();
    EXPECT_EQ(sink_->lines(), (Lines{"operationStarted", "start preflight", "finish preflight", "start fetch",
                                     "finish fetch", "start merge", "finish merge", "completed"}));
    SyncSummary expected{false, std::nullopt, 2, 0, false, "main"};
    EXPECT_EQ(summaryOf(outcome), expected);
}

TEST_F(SyncPipeline, ChangesWithoutAnyIdentityFailBeforeTheSnapshot) {
    write(work() / "note.md", "new\n");
    auto config = configuration(work());
    config.identity.reset();
    makeService(config);
    auto outcome = runSync();
    ASSERT_EQ(errorOf(outcome).kind, SyncError::Kind::missingIdentity);
    EXPECT_EQ(sink_->lines(), (Lines{"operationStarted", "start preflight", "finish preflight",
                                     "failed " + errorOf(outcome).message()}));
    EXPECT_EQ(fixtureGit(work(), {"status", "--porcelain"}), "?? note.md\n");
}

TEST_F(SyncPipeline, DisabledSyncIsRefusedWithoutEvents) {
    auto config = configuration(work());
    config.isEnabled = false;
    makeService(config);
    EXPECT_EQ(runSync(), SyncOutcome(sync_outcome::RefusedNotEnabled{}));
    EXPECT_TRUE(sink_->events.empty());
    EXPECT_EQ(await(service_->syncGeneration()), 0);
}

TEST_F(SyncPipeline, ForeignOriginFailsWithoutTouchingIt) {
    auto config = configuration(work());
    config.remoteURL = "https://example.com/else.git";
    makeService(config);
    auto outcome = runSync();
    EXPECT_EQ(errorOf(outcome).kind, SyncError::Kind::remoteURLMismatch);
    EXPECT_EQ(sink_->lines().back(), "failed " + errorOf(outcome).message());
    EXPECT_EQ(fixtureGit(work(), {"remote", "get-url", "origin"}), remoteURL() + "\n");
}

TEST_F(SyncPipeline, UnexpectedErrorsBecomeInternalFailuresWithCredentialsHidden) {
    class ThrowingProvider : public SyncCredentialProviding {
    public:
        asio::awaitable<std::optional<SyncCredential>> credentials(std::string) override {
            throw std::runtime_error("lost https://user:hunter2@example.com/x");
            co_return std::nullopt;
        }
    };
    // The provider is asked only for https remotes; such a remote must be origin already.
    fixtureGit(work(), {"remote", "set-url", "origin", "https://127.0.0.1:1/r.git"});
    auto config = configuration(work());
    config.remoteURL.reset();
    config.credentialProvider = std::make_shared<ThrowingProvider>();
    makeService(config);
    auto outcome = runSync();
    EXPECT_EQ(errorOf(outcome), SyncError::gitFailure("<internal>", -1, "lost https://«redacted»@example.com/x"));
}

TEST_F(SyncPipeline, RunnerErrorsBecomeSyncErrors) {
    // git cannot be started at all.
    auto config = configuration(work());
    auto tools = repository(work());
    tools.process.executable = dir_ / "no-such-git";
    service_ = std::make_unique<WorkspaceSyncService>(config, sink_, tools, asio::any_io_executor(main_.executor()));
    auto outcome = runSync();
    EXPECT_EQ(errorOf(outcome).kind, SyncError::Kind::gitFailure);
    EXPECT_EQ(errorOf(outcome).command, "<launch>");
    EXPECT_EQ(errorOf(outcome).exitCode, -1);
    EXPECT_EQ(sink_->lines().back(), "failed " + errorOf(outcome).message());
    try {
        await(service_->status());
        ADD_FAILURE() << "status read without git";
    } catch (const SyncFailure& failure) {
        EXPECT_EQ(failure.error().command, "<launch>");
    }

    // A fetch that outlasts the time limit.
    const auto held = dir_ / "held";
    git_.setIntercept("case \" $* \" in *\" fetch --prune \"*) touch '" + held.string() +
                      "'; while :; do sleep 0.02; done ;; esac");
    sink_->events.clear();
    makeService();
    auto run = spawn(service_->sync());
    ASSERT_TRUE(main_.runUntil([&] { return std::filesystem::exists(held); }, std::chrono::seconds(60)));
    main_.advance(std::chrono::seconds(61));
    finish(*run);
    ASSERT_TRUE(run->value);
    EXPECT_EQ(errorOf(*run->value).kind, SyncError::Kind::operationTimedOut);
    EXPECT_NE(errorOf(*run->value).command.find("fetch --prune origin"), std::string::npos);
    EXPECT_EQ(sink_->lines().back(), "failed " + errorOf(*run->value).message());
}

TEST_F(SyncPipeline, StatusOfAFolderOutsideAnyRepositoryFails) {
    auto config = configuration(dir_ / "plain");
    std::filesystem::create_directories(dir_ / "plain");
    makeService(config);
    try {
        await(service_->status());
        ADD_FAILURE() << "a status was read";
    } catch (const SyncFailure& failure) {
        EXPECT_EQ(failure.error().kind, SyncError::Kind::repositoryInvalid);
    }
    EXPECT_TRUE(sink_->events.empty());
}

}  // namespace
}  // namespace sorvane::workspace::test
