#include "SyncServiceFixture.h"

#include "support/TempDir.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

extern char** environ;

namespace sorvane::workspace::test {
namespace {

namespace fs = std::filesystem;

enum class Stop { cancel, killGit, killService };

const char* name(Stop stop) {
    switch (stop) {
        case Stop::cancel: return "cancel";
        case Stop::killGit: return "SIGKILL of git";
        case Stop::killService: return "SIGKILL of the service's process";
    }
    return "";
}

struct Edit {
    std::string path;
    std::string contents;
};

int readNumber(const fs::path& file) {
    int value = 0;
    std::ifstream(file) >> value;
    return value;
}

// A run is stopped in each phase, while git works for that phase: at a
// hold point in git (the commit, merge and push hooks) or just before git
// starts (the status read of the preflight, the fetch). Whatever stopped
// it, every edit made before the run is still in the work tree or in the
// commit at HEAD, nothing was stashed or reset, and later runs complete or
// pause with a prompt that names what to do.
class SyncNoLostEdit : public SyncServiceFixture {
protected:
    void SetUp() override {
        makeRemoteAndClones();
        // The other machine's change makes the merge a real merge commit.
        commitFile(other(), "theirs.md", "theirs\n");
        fixtureGit(other(), {"push", "-q", "origin", "HEAD:main"});
        for (const auto& edit : edits_) write(work() / edit.path, edit.contents);

        marks_ = dir_ / "marks";
        fs::create_directories(marks_);
        const auto hold = dir_ / "hold.sh";
        std::ofstream(hold) << "#!/bin/sh\n"
                            << "M='" << marks_.string() << "'\n"
                            << "[ -e \"$M/armed-$1\" ] || exit 0\n"
                            << "rm -f \"$M/armed-$1\"\n"
                            << "echo \"$2\" > \"$M/gitpid\"\n"
                            << "echo $$ > \"$M/holdpid\"\n"
                            << "touch \"$M/held\"\n"
                            << "while [ ! -e \"$M/go\" ]; do sleep 0.02; done\n";
        ::chmod(hold.c_str(), 0755);
        for (const char* hook : {"pre-commit", "pre-merge-commit", "pre-push"}) {
            const auto file = work() / ".git/hooks" / hook;
            std::ofstream(file) << "#!/bin/sh\nexec '" << hold.string() << "' hook $PPID\n";
            ::chmod(file.c_str(), 0755);
        }
        // A clean filter on the new draft holds git while "add -A" has the
        // index locked.
        std::ofstream(work() / ".git/info/attributes") << "draft.md filter=hold\n";
        fixtureGit(work(), {"config", "filter.hold.clean", "'" + hold.string() + "' filter $PPID; cat"});
        git_.setIntercept("case \" $* \" in *\" status --porcelain=v2 \"*) '" + hold.string() +
                          "' preflight $$ ;; *\" fetch --prune \"*) '" + hold.string() + "' fetch $$ ;; esac");
    }

    /// "preflight" and "fetch" hold just before git starts, "hook" in the
    /// commit, merge and push hooks, "filter" while the snapshot stages.
    void arm(const std::string& holdPoint) { std::ofstream(marks_ / ("armed-" + holdPoint)); }

    /// Lets a held git go on and waits until it has ended.
    void releaseHeldGit() {
        std::ofstream(marks_ / "go");
        const pid_t git = readNumber(marks_ / "gitpid");
        const pid_t hold = readNumber(marks_ / "holdpid");
        for (int i = 0; i < 6000 && (alive(git) || alive(hold)); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_FALSE(alive(git));
    }

    void stopInProcess(SyncPhase phase, std::string holdPoint, Stop stop) {
        makeService();
        sink_->onEvent = [this, phase, holdPoint](const SyncEvent& event) {
            if (describe(event) == "start " + std::string(rawValue(phase))) arm(holdPoint);
        };
        auto run = spawn(service_->sync());
        ASSERT_TRUE(main_.runUntil([&] { return fs::exists(marks_ / "held"); }, std::chrono::seconds(60)));
        if (stop == Stop::cancel) {
            await(service_->cancel());
        } else {
            ASSERT_EQ(::kill(readNumber(marks_ / "gitpid"), SIGKILL), 0);
            // The hook outlives git and holds its output pipes open.
            releaseHeldGit();
        }
        finish(*run);
        ASSERT_TRUE(run->value);
        const auto* failed = std::get_if<sync_outcome::Failed>(&*run->value);
        ASSERT_TRUE(failed) << "the stopped run did not fail";
        if (stop == Stop::cancel) {
            EXPECT_EQ(failed->error, SyncError::cancelled());
        }
        releaseHeldGit();
    }

    void stopInAnotherProcess(SyncPhase phase, const std::string& holdPoint) {
        const std::string helper = SYNC_RUN_HELPER;
        const std::string phaseName(rawValue(phase));
        const auto output = dir_ / "helper.out";
        // The helper arms the hold point itself as the phase starts.
        std::vector<std::string> argv{helper,          work().string(), remoteURL(), git_.path().string(),
                                      askpassBase().string(), phaseName,
                                      (marks_ / ("armed-" + holdPoint)).string()};
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, helper.c_str(), &actions, nullptr, args.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // Up to two minutes: the helper is a sanitized process on a loaded machine.
        for (int i = 0; i < 24000 && !fs::exists(marks_ / "held"); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(fs::exists(marks_ / "held")) << sorvane::test::readFile(output);
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status));
        // git runs in a session of its own and outlives the service.
        releaseHeldGit();
    }

    void expectEditsKept() {
        for (const auto& edit : edits_) {
            const auto inTree = sorvane::test::readFile(work() / edit.path);
            const auto inHead = gitMayFail(work(), {"show", "HEAD:" + edit.path}).out;
            EXPECT_TRUE(inTree == edit.contents || inHead == edit.contents) << edit.path;
        }
        EXPECT_EQ(fixtureGit(work(), {"stash", "list"}), "");
        EXPECT_EQ(fixtureGit(work(), {"reflog", "--format=%gs"}).find("reset"), std::string::npos);
    }

    /// Later runs, without hold points: each completes, or pauses with a
    /// prompt; a stale index lock (a killed git's) is removed as its prompt
    /// says, and syncing goes on. Returns how the first later run ended:
    /// "completed" or the pause reason.
    std::string laterRunsRecover() {
        std::string first;
        git_.setIntercept("");
        for (const char* hook : {"pre-commit", "pre-merge-commit", "pre-push"}) fs::remove(work() / ".git/hooks" / hook);
        fs::remove(work() / ".git/info/attributes");
        sink_->onEvent = nullptr;
        makeService();
        for (int attempt = 0; attempt < 3; ++attempt) {
            auto outcome = runSync();
            if (std::holds_alternative<sync_outcome::Completed>(outcome)) {
                for (const auto& edit : edits_) {
                    EXPECT_EQ(fixtureGit(remotePath(), {"show", "main:" + edit.path}), edit.contents) << edit.path;
                }
                return first.empty() ? "completed" : first;
            }
            const auto& pause = pauseOf(outcome);
            if (first.empty()) first = rawValue(pause.reason);
            EXPECT_FALSE(pause.agentPrompt.empty());
            if (pause.reason != SyncPauseReason::indexLocked) {
                expectEditsKept();
                return first;
            }
            EXPECT_NE(pause.agentPrompt.find("index.lock"), std::string::npos);
            fs::remove(work() / ".git/index.lock");
        }
        ADD_FAILURE() << "syncing did not recover";
        return first;
    }

    const std::vector<Edit> edits_{{"README.md", "# Library\nedited here\n"},
                                   {"draft.md", "a new draft\n"},
                                   {"Notizen/Übersicht.md", "Liste\n"}};
    fs::path marks_;
};

// The later run's result shows what the stop left behind: a snapshot or
// merge stopped after staging leaves its staged changes (a pause, since the
// run cannot tell them from the user's; so does a service killed between
// staging and committing), a git killed while it held the index lock leaves
// the lock, and a merge whose git dies with the service (its output pipe
// gone) is left in progress.
TEST_F(SyncNoLostEdit, RunsStoppedInEachPhase) {
    struct Case {
        SyncPhase phase;
        const char* holdPoint;
        const char* afterCancel;
        const char* afterKilledGit;
        const char* afterKilledService;
    };
    const Case cases[] = {
        {SyncPhase::preflight, "preflight", "completed", "completed", "completed"},
        {SyncPhase::snapshot, "filter", "completed", "indexLocked", "stagedChangesPresent"},
        {SyncPhase::snapshot, "hook", "stagedChangesPresent", "stagedChangesPresent", "completed"},
        {SyncPhase::fetch, "fetch", "completed", "completed", "completed"},
        {SyncPhase::merge, "hook", "stagedChangesPresent", "stagedChangesPresent", "mergeConclusionRequired"},
        {SyncPhase::push, "hook", "completed", "completed", "completed"},
    };
    for (const auto stop : {Stop::cancel, Stop::killGit, Stop::killService}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(name(stop)) + " in " + std::string(rawValue(c.phase)) + " at " + c.holdPoint);
            if (stop == Stop::killService) {
                stopInAnotherProcess(c.phase, c.holdPoint);
            } else {
                stopInProcess(c.phase, c.holdPoint, stop);
            }
            expectEditsKept();
            const char* expected = stop == Stop::cancel    ? c.afterCancel
                                   : stop == Stop::killGit ? c.afterKilledGit
                                                           : c.afterKilledService;
            EXPECT_EQ(laterRunsRecover(), expected);
            // A fresh start for the next case.
            service_.reset();
            fs::remove_all(work());
            fs::remove_all(other());
            fs::remove_all(remotePath());
            fs::remove_all(marks_);
            SetUp();
        }
    }
}

TEST_F(SyncNoLostEdit, OneLineEditedOnBothMachinesKeepsBothSides) {
    git_.setIntercept("");
    commitFile(other(), "README.md", "# Library\nfrom the other machine\n");
    fixtureGit(other(), {"push", "-q", "origin", "HEAD:main"});
    makeService();
    auto outcome = runSync();
    EXPECT_EQ(pauseOf(outcome).reason, SyncPauseReason::unresolvedMergeConflicts);
    const auto text = sorvane::test::readFile(work() / "README.md");
    EXPECT_NE(text.find("<<<<<<<"), std::string::npos);
    EXPECT_NE(text.find("edited here\n"), std::string::npos);
    EXPECT_NE(text.find("from the other machine\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(work() / ".git/MERGE_HEAD"));
    EXPECT_EQ(fixtureGit(work(), {"show", "HEAD:README.md"}), "# Library\nedited here\n");
    EXPECT_EQ(fixtureGit(remotePath(), {"show", "main:README.md"}), "# Library\nfrom the other machine\n");
    expectEditsKept();
}

}  // namespace
}  // namespace sorvane::workspace::test
