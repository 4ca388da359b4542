/*
 * Checks when a sync run pauses and what the pause tells the person or agent who has to act. The
 * first half feeds hand-made statuses to the service's static functions and compares labels,
 * prompts and the order in which states are judged, without git. The second half brings real
 * clones into each state, runs the service and compares the pause, the reported events and what is
 * left in the repository. There, the state must be set up before the run, and tests with several
 * runs clear the recorded events in between when they compare them.
 */
#include "SyncServiceFixture.h"

#include "support/TempDir.h"

#include <asio/detached.hpp>

#include <fstream>

namespace sorvane::workspace::test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Puts a newline between lines and none after the last, so {"a", "", "b"} gives "a\n\nb" and an
// empty list gives "". An empty entry is how the expected prompts below spell a blank line.
std::string joined(const Lines& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    return text;
}

// Prompts are compared whole, so this line has to match the service's wording to the character,
// dash included.
const std::string header = "Quarlo sync paused \u2014 this repository needs a human or agent decision.";

// ---- Prompts and labels from a given status (no git) -----------------------

TEST(SyncPausePrompt, IndexLockedPromptIsFiveExactLines) {
    // With no changes in the status there is no "Affected paths:" block: the blank line follows
    // the reason directly, which makes header, repository, reason, blank line and advice the five
    // lines.
    SyncRepoStatus status;
    status.branch = "main";
    auto pause = WorkspaceSyncService::makePause(SyncPauseReason::indexLocked, status, "/srv/Notes");
    EXPECT_EQ(pause.agentPrompt,
              joined({header, "Repository: /srv/Notes (branch: main)", "Reason: indexLocked", "",
                      "Another git process appears to be running (index.lock exists). Close it and sync again."}));
    EXPECT_TRUE(pause.affectedPaths.empty());
    EXPECT_EQ(pause.repositoryRoot, fs::path("/srv/Notes"));
}

// Quotes in the root and in a path appear as they are, even inside the quoted git command, so the
// text is meant for reading and cannot be parsed back by its quotes. A branch that is not set is
// printed as "none".
TEST(SyncPausePrompt, PathsAreInsertedUnescapedAndTheBranchMayBeNone) {
    SyncRepoStatus status;
    status.changes = {{"UU", "My \"notes\"/a b.md", std::nullopt}, {"AU", "c.md", std::nullopt}};
    auto pause = WorkspaceSyncService::makePause(SyncPauseReason::unresolvedMergeConflicts, status,
                                                 "/srv/My \"Lib\"");
    EXPECT_EQ(pause.agentPrompt,
              joined({header, "Repository: /srv/My \"Lib\" (branch: none)", "Reason: unresolvedMergeConflicts",
                      "Affected paths:", "  - \"My \"notes\"/a b.md (both modified)\"", "  - \"c.md (AU)\"", "",
                      "Real merge conflicts exist; the service will not pick a side or roll anything back.",
                      "Inspect with: git -C \"/srv/My \"Lib\"\" status",
                      "Resolve each file, stage it with git add, then call resumeAfterExternalResolution().",
                      "If you stage only resolutions of the conflicted files listed above, the next sync concludes "
                      "the merge for you (git commit --no-edit). If anything else ends up staged, finish the merge "
                      "yourself with git commit --no-edit and then resume."}));
    // The prompt ends with its last sentence; whoever shows or stores it adds a line end if one is
    // needed.
    EXPECT_NE(pause.agentPrompt.back(), '\n');
}

// Three of the two-letter codes have a wording of their own; the others tested here fall back to
// the bare code in brackets, so an unmerged path still carries its state.
TEST(SyncPausePrompt, UnmergedCodesAreLabelled) {
    struct Case {
        const char* code;
        const char* label;
    };
    const Case cases[] = {{"UU", "a.md (both modified)"},
                          {"AA", "a.md (added on both machines)"},
                          {"DD", "a.md (deleted on both machines)"},
                          {"DU", "a.md (DU)"},
                          {"UA", "a.md (UA)"}};
    for (const auto& c : cases) {
        EXPECT_EQ(WorkspaceSyncService::affectedPathLabel({c.code, "a.md", std::nullopt}), c.label) << c.code;
    }
}

// The reason lines are tested apart from the paths: the last argument, the affected paths, is
// empty, so the block that would list them must be absent for each reason.
TEST(SyncPausePrompt, ReasonLinesFollowTheHeaderBlockAfterOneEmptyLine) {
    struct Case {
        SyncPauseReason reason;
        Lines lines;
    };
    const std::string root = "/r";
    const Case cases[] = {
        {SyncPauseReason::stagedChangesPresent,
         {"The index already has staged changes; the service never touches your staging area.",
          "Commit them yourself (git commit) or unstage them (git restore --staged -- .), then sync again."}},
        {SyncPauseReason::mergeConclusionRequired,
         {"A merge is resolved, but the staged content cannot be proven to be only this merge's conflict resolution.",
          "The service will not commit your staged content on your behalf.",
          "Finish the merge explicitly: git -C \"/r\" commit --no-edit",
          "Then call resumeAfterExternalResolution() to continue syncing."}},
        {SyncPauseReason::rebaseInProgress,
         {"A rebase is in progress. Finish or abort it manually (git rebase --continue/--abort), then sync again."}},
        {SyncPauseReason::cherryPickInProgress,
         {"A cherry-pick is in progress. Finish or abort it manually, then sync again."}},
        {SyncPauseReason::revertInProgress, {"A revert is in progress. Finish or abort it manually, then sync again."}},
        {SyncPauseReason::bisectInProgress,
         {"A bisect is in progress. End it manually (git bisect reset), then sync again."}},
        {SyncPauseReason::detachedHead,
         {"HEAD is detached. Check out a branch (git switch <branch>), then sync again."}},
        {SyncPauseReason::localChangesWouldBeOverwrittenByMerge,
         {"Uncommitted local changes overlap incoming changes; merging would overwrite them.",
          "Commit or stash them yourself, then sync again. The service will not discard anything."}},
    };
    SyncRepoStatus status;
    status.branch = "main";
    for (const auto& c : cases) {
        // The empty string at the end becomes the blank line once joined; the reason's own lines
        // are appended after it.
        Lines expected{header, "Repository: /r (branch: main)", "Reason: " + std::string(rawValue(c.reason)), ""};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(WorkspaceSyncService::buildAgentPrompt(c.reason, status, root, {}), joined(expected))
            << rawValue(c.reason);
    }
}

// The two optionals answer different questions: the outer one is set when the coroutine has
// finished, the inner one when it found a reason to pause. Status and repository are taken by
// value so that they live in the coroutine's frame across suspensions; the target of the pointer
// has to outlive the loop's run.
asio::awaitable<void> evaluateInto(SyncRepoStatus status, SyncRepository repository,
                                   std::optional<std::optional<SyncPause>>* result) {
    *result = co_await WorkspaceSyncService::evaluatePause(std::move(status), std::move(repository));
}

// A repository can be in several states at once, but a pause names one reason. The cases set two
// states together to pin which one wins: a lock before a rebase, a rebase before a cherry-pick, a
// detached head before unmerged paths, and those before staged changes.
TEST(SyncPausePrompt, StatusFlagsAreJudgedInOrder) {
    struct Case {
        const char* name;
        std::function<void(SyncRepoStatus&)> setUp;
        std::optional<SyncPauseReason> reason;
        Lines affected;
    };
    const Case cases[] = {
        {"clean", [](SyncRepoStatus&) {}, std::nullopt, {}},
        {"lock before rebase",
         [](SyncRepoStatus& s) {
             s.isIndexLocked = true;
             s.isRebaseInProgress = true;
         },
         SyncPauseReason::indexLocked,
         {}},
        {"rebase before cherry-pick",
         [](SyncRepoStatus& s) {
             s.isRebaseInProgress = true;
             s.isCherryPickInProgress = true;
         },
         SyncPauseReason::rebaseInProgress,
         {}},
        {"revert", [](SyncRepoStatus& s) { s.isRevertInProgress = true; }, SyncPauseReason::revertInProgress, {}},
        {"detached before unmerged",
         [](SyncRepoStatus& s) {
             s.isDetached = true;
             // A detached head has no branch, and the check at the end of the loop expects the
             // pause to carry the same absence.
             s.branch.reset();
             s.changes = {{"UU", "a.md", std::nullopt}};
         },
         SyncPauseReason::detachedHead,
         {}},
        {"unmerged before staged",
         [](SyncRepoStatus& s) {
             // The staged b.md comes first in the list but must be missing from the affected
             // paths, which hold just the conflicted file when conflicts are the reason.
             s.changes = {{"M ", "b.md", std::nullopt}, {"DD", "a.md", std::nullopt}};
         },
         SyncPauseReason::unresolvedMergeConflicts,
         {"a.md (deleted on both machines)"}},
        {"staged outside a merge",
         [](SyncRepoStatus& s) {
             s.changes = {{"A ", "new.md", std::nullopt}, {" M", "w.md", std::nullopt},
                          {"??", "u.md", std::nullopt}, {"R ", "to.md", "from.md"}};
         },
         SyncPauseReason::stagedChangesPresent,
         {"new.md", "to.md"}},
    };
    concurrency::ManualMainLoop main;
    for (const auto& c : cases) {
        SyncRepoStatus status;
        status.branch = "main";
        c.setUp(status);
        SyncRepository repository;
        // The root names a directory that is not expected to exist, so the verdicts have to follow
        // from the status and not from files of a real repository.
        repository.root = "/nonexistent/library";
        std::optional<std::optional<SyncPause>> result;
        // The status is passed as a copy, which leaves the local one intact for the branch
        // comparison below.
        asio::co_spawn(main.executor(), evaluateInto(status, repository, &result), asio::detached);
        main.runUntilIdle();
        // Tells a coroutine that never finished from one that found nothing to pause for; without
        // it the next line would read an empty optional.
        ASSERT_TRUE(result) << c.name;
        ASSERT_EQ(result->has_value(), c.reason.has_value()) << c.name;
        if (!c.reason) continue;
        EXPECT_EQ((*result)->reason, *c.reason) << c.name;
        EXPECT_EQ((*result)->affectedPaths, c.affected) << c.name;
        EXPECT_EQ((*result)->branch, status.branch) << c.name;
    }
}

// ---- Every reason from a real repository -----------------------------------

class SyncPauses : public SyncServiceFixture {
protected:
    // The expected root is the canonical path because pauses report it with links resolved, and
    // the temporary directory may itself lie behind a link. canonical() needs an existing path, so
    // the clones are made first.
    void SetUp() override {
        makeRemoteAndClones();
        root_ = fs::canonical(work()).string();
    }

    /// "other" pushes `theirs` to `file`; "work" commits `ours` to it.
    void divergeOn(const std::string& file, const std::string& ours = "ours\n", const std::string& theirs = "theirs\n") {
        // The second clone pushes first, and "work" then commits without fetching. Each side has
        // one commit the other lacks, so the next run needs a real merge. When both write the same
        // file with different text, that merge conflicts.
        commitFile(other(), file, theirs);
        fixtureGit(other(), {"push", "-q", "origin", "HEAD:main"});
        commitFile(work(), file, ours);
    }

    // Drops the final event, so a test can compare the steps that led to it. At least one event
    // must have been recorded, since pop_back() on an empty list is undefined.
    Lines eventsBeforeLast() {
        auto lines = sink_->lines();
        lines.pop_back();
        return lines;
    }

    std::string root_;
};

// Each state is made with git itself, so this also covers how the service reads it from disk,
// which the flag test above skips. Each run has to stop in preflight, with the repository as it
// was.
TEST_F(SyncPauses, EachPreflightStateFromRealGit) {
    struct Case {
        const char* name;
        std::function<void()> setUp;
        SyncPauseReason reason;
        std::optional<std::string> branch;
        Lines affected;
    };
    const Case cases[] = {
        {"rebase stopped by the sequence editor",
         [this] {
             // The sequence editor turns the single "pick" into "edit", so git applies the commit,
             // stops and exits with 0, leaving the rebase open. HEAD is detached meanwhile, hence
             // no branch, yet the rebase is the reason reported because it is judged first.
             commitFile(work(), "a.md", "a\n");
             auto run = gitMayFail(work(), {"rebase", "-i", "HEAD~1"},
                                   {"GIT_SEQUENCE_EDITOR=sed -i s/^pick/edit/", "GIT_EDITOR=true"});
             ASSERT_EQ(run.status, 0) << run.err;
         },
         SyncPauseReason::rebaseInProgress, std::nullopt, {}},
        {"cherry-pick conflict",
         [this] {
             // Both branches rewrite README.md from the same base, so the pick must conflict,
             // which the non-zero exit confirms. The file is then unmerged, but the affected paths
             // stay empty because the cherry-pick is judged before the conflict.
             fixtureGit(work(), {"switch", "-q", "-c", "side"});
             commitFile(work(), "README.md", "side\n");
             fixtureGit(work(), {"switch", "-q", "main"});
             commitFile(work(), "README.md", "main\n");
             EXPECT_NE(gitMayFail(work(), {"cherry-pick", "side"}).status, 0);
         },
         SyncPauseReason::cherryPickInProgress, "main", {}},
        {"revert conflict",
         [this] {
             // HEAD~1 is the commit that wrote "one"; undoing it under the later "two" touches the
             // same line and conflicts, so git leaves the revert open.
             commitFile(work(), "README.md", "one\n");
             commitFile(work(), "README.md", "two\n");
             EXPECT_NE(gitMayFail(work(), {"revert", "--no-edit", "HEAD~1"}).status, 0);
         },
         SyncPauseReason::revertInProgress, "main", {}},
        {"bisect started", [this] { fixtureGit(work(), {"bisect", "start"}); }, SyncPauseReason::bisectInProgress,
         "main", {}},
        {"detached head", [this] { fixtureGit(work(), {"switch", "-q", "--detach"}); },
         SyncPauseReason::detachedHead, std::nullopt, {}},
        {"index lock", [this] { write(work() / ".git/index.lock", ""); }, SyncPauseReason::indexLocked, "main", {}},
        {"user-staged changes",
         [this] {
             // loose.md stays untracked to show that it neither causes the pause nor appears among
             // the affected paths.
             write(work() / "staged.md", "s\n");
             write(work() / "loose.md", "l\n");
             fixtureGit(work(), {"add", "staged.md"});
         },
         SyncPauseReason::stagedChangesPresent, "main", {"staged.md"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A case leaves its rebase, lock or staged files behind, so the clones and the remote are
        // rebuilt for the next. They return at the same paths, which keeps root_ valid.
        fs::remove_all(work());
        fs::remove_all(other());
        fs::remove_all(remotePath());
        makeRemoteAndClones();
        c.setUp();
        sink_->events.clear();
        makeService();
        // Taken after the state is set up and before the run. With --branch the output also names
        // the current commit and branch, so the comparison at the end would notice a new commit as
        // well as a changed file or index.
        auto before = fixtureGit(work(), {"status", "--porcelain=v2", "--branch"});
        auto outcome = runSync();
        const auto& pause = pauseOf(outcome);
        EXPECT_EQ(pause.reason, c.reason);
        EXPECT_EQ(pause.branch, c.branch);
        EXPECT_EQ(pause.affectedPaths, c.affected);
        EXPECT_EQ(pause.repositoryRoot, fs::path(root_));
        // The wording is pinned by the tests without git; here the prompt only has to agree with
        // the reason, branch, root and paths of this pause.
        EXPECT_EQ(pause.agentPrompt,
                  WorkspaceSyncService::buildAgentPrompt(c.reason, SyncRepoStatus{.branch = c.branch}, root_,
                                                         c.affected));
        EXPECT_EQ(sink_->lines(), (Lines{"operationStarted", "start preflight", "paused " +
                                                                                    std::string(rawValue(c.reason))}));
        EXPECT_EQ(fixtureGit(work(), {"status", "--porcelain=v2", "--branch"}), before) << "the run changed nothing";
    }
}

TEST_F(SyncPauses, PauseNamesTheRootWithLinksResolved) {
    fs::create_directory_symlink(work(), dir_ / "linked");
    // An index lock is enough to make the run pause in preflight, whatever else the repository
    // holds.
    write(work() / ".git/index.lock", "");
    makeService(configuration(dir_ / "linked"));
    const auto outcome = runSync();
    const auto& pause = pauseOf(outcome);
    EXPECT_EQ(pause.repositoryRoot, fs::path(root_));
    EXPECT_EQ(pause.agentPrompt,
              joined({header, "Repository: " + root_ + " (branch: main)", "Reason: indexLocked", "",
                      "Another git process appears to be running (index.lock exists). Close it and sync again."}));
}

TEST_F(SyncPauses, ConflictingMergeKeepsBothSidesAndPausesWithLabelledPaths) {
    divergeOn("README.md");
    makeService();
    auto outcome = runSync();
    const auto& pause = pauseOf(outcome);
    EXPECT_EQ(pause.reason, SyncPauseReason::unresolvedMergeConflicts);
    EXPECT_EQ(pause.affectedPaths, (Lines{"README.md (both modified)"}));
    EXPECT_EQ(pause.agentPrompt,
              joined({header, "Repository: " + root_ + " (branch: main)", "Reason: unresolvedMergeConflicts",
                      "Affected paths:", "  - \"README.md (both modified)\"", "",
                      "Real merge conflicts exist; the service will not pick a side or roll anything back.",
                      "Inspect with: git -C \"" + root_ + "\" status",
                      "Resolve each file, stage it with git add, then call resumeAfterExternalResolution().",
                      "If you stage only resolutions of the conflicted files listed above, the next sync concludes "
                      "the merge for you (git commit --no-edit). If anything else ends up staged, finish the merge "
                      "yourself with git commit --no-edit and then resume."}));
    // No snapshot appears because the tree had no uncommitted changes, and the merge is started
    // but never reported as finished.
    EXPECT_EQ(eventsBeforeLast(), (Lines{"operationStarted", "start preflight", "finish preflight", "start fetch",
                                         "finish fetch", "start merge"}));
    auto text = sorvane::test::readFile(work() / "README.md");
    EXPECT_NE(text.find("<<<<<<<"), std::string::npos);
    EXPECT_NE(text.find("ours\n"), std::string::npos);
    EXPECT_NE(text.find("theirs\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(work() / ".git/MERGE_HEAD"));

    // Still unresolved: the next run pauses in preflight and touches nothing.
    sink_->events.clear();
    // The file is compared with the text read after the first run, so a second merge attempt or a
    // rewritten conflict marker would show.
    EXPECT_EQ(pauseOf(runSync()).reason, SyncPauseReason::unresolvedMergeConflicts);
    EXPECT_EQ(sink_->lines(), (Lines{"operationStarted", "start preflight", "paused unresolvedMergeConflicts"}));
    EXPECT_EQ(sorvane::test::readFile(work() / "README.md"), text);
}

TEST_F(SyncPauses, ResolvedConflictAloneIsConcludedByTheNextRun) {
    divergeOn("a.md");
    makeService();
    pauseOf(runSync());
    // Does what the prompt asks for: one resolved file is staged and nothing else, which is the
    // case the service may commit by itself.
    write(work() / "a.md", "both\n");
    fixtureGit(work(), {"add", "a.md"});
    sink_->events.clear();
    auto outcome = await(service_->resumeAfterExternalResolution());
    // Concluding the merge takes the place of a merge phase: the fetch that follows brings nothing
    // new, so the run goes straight on to the push.
    EXPECT_EQ(sink_->lines(),
              (Lines{"operationStarted", "start preflight", "finish preflight", "start concludeMerge",
                     "finish concludeMerge", "start fetch", "finish fetch", "start push", "finish push",
                     "completed"}));
    // The two commits are the local "ours" and the merge commit that joins it with the other side.
    EXPECT_EQ(summaryOf(outcome).commitsPushed, 2);
    EXPECT_EQ(fixtureGit(remotePath(), {"show", "main:a.md"}), "both\n");
    EXPECT_FALSE(fs::exists(work() / ".git/MERGE_HEAD"));
}

// git stages what a conflicted merge merged cleanly next to the conflict, so
// the index holds more than the recorded conflicts: the run cannot tell the
// merge's own changes from the user's and asks for the merge to be finished.
TEST_F(SyncPauses, MergeThatAlsoBroughtCleanChangesNeedsItsConclusion) {
    // Committed before divergeOn(), whose push then carries both commits, so a single merge brings
    // a clean b.md next to the conflicting a.md.
    commitFile(other(), "b.md", "clean\n");
    divergeOn("a.md");
    makeService();
    pauseOf(runSync());
    write(work() / "a.md", "both\n");
    fixtureGit(work(), {"add", "a.md"});
    sink_->events.clear();
    auto outcome = runSync();
    const auto& pause = pauseOf(outcome);
    EXPECT_EQ(pause.reason, SyncPauseReason::mergeConclusionRequired);
    // b.md is listed although the test never staged it: the merge did, and the index does not say
    // who staged a path.
    EXPECT_EQ(pause.affectedPaths, (Lines{"a.md", "b.md"}));
    EXPECT_EQ(pause.agentPrompt,
              joined({header, "Repository: " + root_ + " (branch: main)", "Reason: mergeConclusionRequired",
                      "Affected paths:", "  - \"a.md\"", "  - \"b.md\"", "",
                      "A merge is resolved, but the staged content cannot be proven to be only this merge's "
                      "conflict resolution.",
                      "The service will not commit your staged content on your behalf.",
                      "Finish the merge explicitly: git -C \"" + root_ + "\" commit --no-edit",
                      "Then call resumeAfterExternalResolution() to continue syncing."}));
    EXPECT_EQ(sink_->lines(), (Lines{"operationStarted", "start preflight", "paused mergeConclusionRequired"}));
    EXPECT_TRUE(fs::exists(work() / ".git/MERGE_HEAD"));
}

TEST_F(SyncPauses, MergeInProgressWithNothingStagedOrNoConflictListNeedsItsConclusion) {
    divergeOn("a.md");
    makeService();
    pauseOf(runSync());
    // Resolved to our own side: nothing is left staged.
    fixtureGit(work(), {"checkout", "--ours", "a.md"});
    // The index now equals HEAD, so there are no staged paths to list, but the merge is still open
    // and has to be concluded before syncing goes on.
    fixtureGit(work(), {"add", "a.md"});
    auto outcome = runSync();
    EXPECT_EQ(pauseOf(outcome).reason, SyncPauseReason::mergeConclusionRequired);
    EXPECT_TRUE(pauseOf(outcome).affectedPaths.empty());
    EXPECT_EQ(pauseOf(outcome).agentPrompt.find("Affected paths:"), std::string::npos);

    // A staged resolution but no conflict list in the merge message.
    write(work() / "a.md", "both\n");
    // The same resolution is concluded automatically in the test further up. Here the merge
    // message is replaced, which removes git's list of conflicted files, and without it the staged
    // file cannot be matched to a recorded conflict.
    fixtureGit(work(), {"add", "a.md"});
    write(work() / ".git/MERGE_MSG", "Merge remote-tracking branch 'origin/main'\n");
    outcome = runSync();
    EXPECT_EQ(pauseOf(outcome).reason, SyncPauseReason::mergeConclusionRequired);
    EXPECT_EQ(pauseOf(outcome).affectedPaths, (Lines{"a.md"}));
}

TEST_F(SyncPauses, LocalChangesAMergeWouldOverwrite) {
    commitFile(other(), "a.md", "theirs\n");
    fixtureGit(other(), {"push", "-q", "origin", "HEAD:main"});
    makeService();
    // The file appears between the snapshot and the merge.
    sink_->onEvent = [this](const SyncEvent& event) {
        // A file written before the run would have been committed by the snapshot and met the
        // incoming a.md as a conflict. Written once the fetch has finished, it is still untracked
        // when the merge starts, and git refuses to overwrite it.
        if (describe(event) == "finish fetch") write(work() / "a.md", "mine, not yet committed\n");
    };
    auto outcome = runSync();
    const auto& pause = pauseOf(outcome);
    EXPECT_EQ(pause.reason, SyncPauseReason::localChangesWouldBeOverwrittenByMerge);
    EXPECT_TRUE(pause.affectedPaths.empty());
    EXPECT_EQ(pause.agentPrompt,
              joined({header, "Repository: " + root_ + " (branch: main)",
                      "Reason: localChangesWouldBeOverwrittenByMerge", "",
                      "Uncommitted local changes overlap incoming changes; merging would overwrite them.",
                      "Commit or stash them yourself, then sync again. The service will not discard anything."}));
    EXPECT_EQ(sink_->lines().back(), "paused localChangesWouldBeOverwrittenByMerge");
    // The refused merge must leave the local text in place, as the prompt promises.
    EXPECT_EQ(sorvane::test::readFile(work() / "a.md"), "mine, not yet committed\n");
}

}  // namespace
}  // namespace sorvane::workspace::test
