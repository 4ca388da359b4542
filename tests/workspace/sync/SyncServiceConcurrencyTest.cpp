/*
 * Checks calls to one sync service that overlap a run: a second sync, a status read, a cancel, a
 * configuration update or another machine's push. A test spawns its calls, acts while the run is
 * under way, then finishes them and compares outcomes, recorded event lines and repositories. Runs
 * are held at a known point by the sink's gate, by files an intercepted git waits for, or by a
 * server that withholds its answer; such a hold must be set before the run is spawned.
 */
#include "SyncServiceFixture.h"

#include "support/LoopbackHttpServer.h"
#include "support/TempDir.h"

#include <fstream>

namespace sorvane::workspace::test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

class SyncServiceConcurrency : public SyncServiceFixture {
protected:
    void SetUp() override { makeRemoteAndClones(); }
};

TEST_F(SyncServiceConcurrency, ConcurrentSyncsJoinOneRun) {
    write(work() / "note.md", "new\n");
    makeService();
    auto first = spawn(service_->sync());
    // Spawned before the first call is finished, so it finds that run in flight. Two separate runs
    // would have raised the event counts and the generation below to 2.
    auto second = spawn(service_->sync());
    finish(*first);
    finish(*second);
    ASSERT_TRUE(first->value && second->value);
    EXPECT_EQ(*first->value, *second->value);
    EXPECT_EQ(summaryOf(*first->value).snapshotFileCount, 1);
    EXPECT_EQ(sink_->count("operationStarted"), 1);
    EXPECT_EQ(sink_->count("completed"), 1);
    EXPECT_EQ(await(service_->syncGeneration()), 1);

    // Once it has ended, the next call starts a run of its own.
    runSync();
    EXPECT_EQ(sink_->count("operationStarted"), 2);
    EXPECT_EQ(await(service_->syncGeneration()), 2);
}

TEST_F(SyncServiceConcurrency, StatusDuringARunIsReadAfterIt) {
    write(work() / "note.md", "new\n");
    makeService();
    auto run = spawn(service_->sync());
    auto status = spawn(service_->status());
    EXPECT_FALSE(status->done);
    // Only the status call is driven to its end, so run->done shows that the run ended first. A
    // read before the snapshot would have listed note.md under changes, and one between snapshot
    // and push would have given ahead as 1.
    finish(*status);
    EXPECT_TRUE(run->done);
    ASSERT_TRUE(status->value) << "status failed";
    EXPECT_TRUE(status->value->changes.empty());
    EXPECT_EQ(status->value->ahead, 0);
    EXPECT_EQ(status->value->branch, "main");
}

TEST_F(SyncServiceConcurrency, StatusGivesUpAfterFiveReadsEachDisturbedByANewRun) {
    // Every work-tree check waits for its own release file, so a run can be
    // started while each status read is under way.
    fs::create_directories(dir_ / "started");
    fs::create_directories(dir_ / "release");
    const auto started = dir_ / "started";
    const auto release = dir_ / "release";
    // The script numbers the checks from 0 by counting the files in started/, leaves a file of
    // that number there, then polls until release/ has one too. Counting and touching are separate
    // steps, so the loop below waits for one check before it starts the next.
    git_.setIntercept("if [ \"$1\" = rev-parse ] && [ \"$2\" = --is-bare-repository ]; then n=$(ls '" +
                      started.string() + "' | wc -l); touch '" + started.string() + "'/$n; while [ ! -e '" +
                      release.string() + "'/$n ]; do sleep 0.01; done; fi");
    auto reached = [&](int n) {
        return main_.runUntil([&] { return fs::exists(started / std::to_string(n)); }, std::chrono::seconds(60));
    };
    auto let = [&](int n) { std::ofstream(release / std::to_string(n)); };
    makeService();
    auto status = spawn(service_->status());
    // Read r takes number 2r and the run that disturbs it 2r + 1: for read 1 the test waits for 2,
    // starts a run, waits for 3, then releases both. The run has to start while the read is held,
    // or nothing would disturb it. Five rounds use up 0 to 9, so a file named 10 would mean a
    // sixth read.
    for (int read = 0; read < 5; ++read) {
        ASSERT_TRUE(reached(2 * read)) << "status read " << read;
        auto run = spawn(service_->sync());
        ASSERT_TRUE(reached(2 * read + 1)) << "run " << read;
        let(2 * read);
        let(2 * read + 1);
        finish(*run);
    }
    finish(*status);
    ASSERT_TRUE(status->error);
    try {
        // Rethrowing gives access to the typed error. An exception of another type leaves the test
        // body, which fails the test too.
        std::rethrow_exception(status->error);
    } catch (const SyncFailure& failure) {
        EXPECT_EQ(failure.error(), SyncError::gitFailure("<status>", -1,
                                                         "The repository kept changing while status was being read. "
                                                         "Try again."));
    }
    EXPECT_FALSE(fs::exists(started / "10")) << "a sixth read was made";
    EXPECT_EQ(await(service_->syncGeneration()), 5);
}

TEST_F(SyncServiceConcurrency, ConfigurationUpdatesCancelOnlyWhenTheRunIsNoLongerValid) {
    struct Case {
        const char* name;
        std::function<void(SyncServiceConfiguration&)> initial;
        std::function<void(SyncServiceConfiguration&)> update;
        bool cancels;
    };
    // Switching sync off, or changing the remote or the folder, ends the held run; a new message,
    // identity or time limit does not. `initial` adjusts the configuration the service is built
    // with, `update` the copy handed over during the run.
    const Case cases[] = {
        {"sync switched off", [](auto&) {}, [](auto& c) { c.isEnabled = false; }, true},
        {"a remote where there was none", [](auto& c) { c.remoteURL.reset(); },
         [this](auto& c) { c.remoteURL = remoteURL(); }, true},
        {"another folder", [](auto&) {}, [this](auto& c) { c.workingDirectory = other(); }, true},
        {"a new snapshot message", [](auto&) {}, [](auto& c) { c.snapshotMessage = "Other message"; }, false},
        {"a new identity and time limit", [](auto&) {},
         [](auto& c) {
             c.identity = GitIdentity{"Someone", "else@example.com"};
             c.operationTimeout = 5;
         },
         false},
    };
    int edit = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = "edit-" + std::to_string(++edit) + ".md";
        write(work() / file, "kept\n");
        auto config = configuration(work());
        c.initial(config);
        sink_->events.clear();
        makeService(config);
        // The sink is shared by all cases, so the gate opened in the last one is replaced, and
        // holdAt, which the sink clears on a match, is set again.
        sink_->gate = Gate();
        sink_->holdAt = "start preflight";
        git_.clear();
        auto run = spawn(service_->sync());
        ASSERT_TRUE(sink_->gate.reached());
        // The run waits for the delivery: no further event, no git yet.
        EXPECT_FALSE(run->done);
        EXPECT_EQ(sink_->lines(), (Lines{"operationStarted", "start preflight"}));
        EXPECT_TRUE(git_.calls().empty());
        auto updated = config;
        c.update(updated);
        await(service_->updateConfiguration(updated));
        sink_->gate.open();
        finish(*run);
        ASSERT_TRUE(run->value);
        if (c.cancels) {
            EXPECT_EQ(*run->value, SyncOutcome(sync_outcome::Failed{SyncError::cancelled()}));
            EXPECT_EQ(sink_->lines().back(), "cancelled");
            EXPECT_EQ(sorvane::test::readFile(work() / file), "kept\n");
        } else {
            EXPECT_TRUE(summaryOf(*run->value).snapshotCreated);
            EXPECT_EQ(fixtureGit(work(), {"show", "HEAD:" + file}), "kept\n");
            // Message and author are those the run started with, even in the cases whose update
            // replaced them.
            EXPECT_EQ(fixtureGit(work(), {"log", "-1", "--format=%s|%an"}),
                      "Quarlo sync snapshot (2026-01-02T03:04:05Z)|Sync Bot\n");
        }
    }
}

TEST_F(SyncServiceConcurrency, CancelWithoutARunDoesNothing) {
    makeService();
    await(service_->cancel());
    EXPECT_TRUE(sink_->events.empty());
    EXPECT_EQ(sink_->lines(), Lines{});
    // summaryOf() adds a test failure unless the run completed, so this checks that the idle
    // cancel did not carry over.
    summaryOf(runSync());
}

TEST_F(SyncServiceConcurrency, CancelDuringAStalledFetchEndsTheRunForStarterAndJoiner) {
    sorvane::test::LoopbackHttpServer server;
    server.route("/library.git/info/refs", [](const auto&) {
        sorvane::test::LoopbackHttpServer::Response response;
        response.headers = {{"Content-Type", "application/x-git-upload-pack-advertisement"}};
        response.body = std::string(4096, '0');
        response.holdAfter = 0;
        return response;
    });
    fixtureGit(dir_.path(), {"init", "-q", "-b", "main", "fresh"});
    write(dir_ / "fresh" / "note.md", "mine\n");
    auto config = configuration(dir_ / "fresh");
    config.remoteURL = server.url("/library.git");
    makeService(config);
    auto starter = spawn(service_->sync());
    // A request at the server shows that the run is past its snapshot and in the fetch. An earlier
    // cancel would change the event list checked below.
    ASSERT_TRUE(main_.runUntil([&] { return !server.requests().empty(); }, std::chrono::seconds(60)));
    auto joiner = spawn(service_->sync());
    await(service_->cancel());
    finish(*starter);
    finish(*joiner);
    // Released after both calls have ended, so it was the cancel that ended them, not the
    // response.
    server.release();
    const SyncOutcome cancelled = sync_outcome::Failed{SyncError::cancelled()};
    EXPECT_EQ(starter->value, cancelled);
    EXPECT_EQ(joiner->value, cancelled);
    EXPECT_EQ(sink_->lines(), (Lines{"operationStarted", "start preflight", "finish preflight", "start snapshot",
                                     "finish snapshot (1 paths)", "start fetch", "cancelled"}));
    EXPECT_EQ(fixtureGit(dir_ / "fresh", {"show", "HEAD:note.md"}), "mine\n");
    // The service is idle again.
    EXPECT_EQ(await(service_->status()).branch, "main");
}

TEST_F(SyncServiceConcurrency, CancellingTheStarterLeavesTheRunGoing) {
    write(work() / "note.md", "new\n");
    makeService();
    sink_->holdAt = "start preflight";
    auto starter = spawn(service_->sync());
    auto joiner = spawn(service_->sync());
    // This cancels the starter's own coroutine, not the service's run, so the joiner still has a
    // run to wait for. The loop then runs until idle before the gate opens, to let the
    // cancellation take effect while the run is held.
    starter->signal.emit(asio::cancellation_type::terminal);
    main_.runUntilIdle();
    sink_->gate.open();
    finish(*joiner);
    finish(*starter);
    EXPECT_EQ(summaryOf(*joiner->value).snapshotFileCount, 1);
    EXPECT_EQ(sink_->lines().back(), "completed");
    EXPECT_EQ(await(service_->syncGeneration()), 1);
    runSync();
    EXPECT_EQ(await(service_->syncGeneration()), 2) << "the finished run was left in flight";
}

TEST_F(SyncServiceConcurrency, RunsOnTheSharedThreadPool) {
    write(work() / "note.md", "new\n");
    auto tools = repository(work());
    // No executor is passed below, so the service does not run on main_ as in makeService(), and
    // its processes are timed by the steady clock.
    tools.process.clock = &concurrency::steadyClock();
    service_ = std::make_unique<WorkspaceSyncService>(configuration(work()), sink_, tools);
    auto first = spawn(service_->sync());
    auto second = spawn(service_->sync());
    finish(*first);
    finish(*second);
    ASSERT_TRUE(first->value && second->value);
    EXPECT_EQ(summaryOf(*first->value).commitsPushed, 1);
    EXPECT_EQ(*first->value, *second->value);
    EXPECT_EQ(await(service_->status()).changes, std::vector<SyncFileChange>{});
    EXPECT_EQ(sink_->count("operationStarted"), 1);
}

class SyncPushRace : public SyncServiceConcurrency {
protected:
    /// At the first `times` push starts, the other machine pushes first.
    void otherPushesAtPushStart(int times) {
        // The run waits for receive(), which calls this hook, so the other push lands before the
        // service's own. While the service is rejected, none of its commits reach main, so the
        // other clone can push again without fetching.
        sink_->onEvent = [this, times, pushed = 0](const SyncEvent& event) mutable {
            if (describe(event) != "start push" || pushed == times) return;
            ++pushed;
            commitFile(other(), "other-" + std::to_string(pushed) + ".md", "theirs\n");
            fixtureGit(other(), {"push", "-q", "origin", "HEAD:main"});
        };
    }
};

TEST_F(SyncPushRace, ThirdRejectionFails) {
    write(work() / "note.md", "mine\n");
    otherPushesAtPushStart(3);
    makeService();
    auto outcome = runSync();
    EXPECT_EQ(errorOf(outcome).kind, SyncError::Kind::pushRejected);
    // The first two rejections lead to another fetch and push; the third ends the run, hence three
    // of each but two retry lines.
    EXPECT_EQ(sink_->count("finish push (rejected, retrying after re-fetch)"), 2);
    EXPECT_EQ(sink_->count("start fetch"), 3);
    EXPECT_EQ(sink_->count("start push"), 3);
    EXPECT_EQ(sink_->lines().back(), "failed " + errorOf(outcome).message());
    // Nothing was forced: the other machine's commits are all on the remote.
    EXPECT_EQ(fixtureGit(remotePath(), {"show", "main:other-3.md"}), "theirs\n");
    EXPECT_EQ(fixtureGit(work(), {"show", "HEAD:note.md"}), "mine\n");
}

TEST_F(SyncPushRace, RejectedOnceThenAccepted) {
    write(work() / "note.md", "mine\n");
    otherPushesAtPushStart(1);
    makeService();
    auto outcome = runSync();
    // The first round needs no merge, as the remote had not moved when it was fetched. The second
    // fetch brings other-1.md while the snapshot is still unpushed, so both histories must be
    // merged first.
    EXPECT_EQ(sink_->lines(),
              (Lines{"operationStarted", "start preflight", "finish preflight", "start snapshot",
                     "finish snapshot (1 paths)", "start fetch", "finish fetch", "start push",
                     "finish push (rejected, retrying after re-fetch)", "start fetch", "finish fetch", "start merge",
                     "finish merge", "start push", "finish push", "completed"}));
    // Pulled from the HEAD before the first fetch: the other commit and the
    // merge commit. Pushed from the remote head of the latest fetch: the
    // snapshot and the merge commit.
    SyncSummary expected{true, 1, 2, 2, false, "main"};
    EXPECT_EQ(summaryOf(outcome), expected);
    EXPECT_EQ(fixtureGit(remotePath(), {"rev-parse", "main"}), fixtureGit(work(), {"rev-parse", "HEAD"}));
}

}  // namespace
}  // namespace sorvane::workspace::test
