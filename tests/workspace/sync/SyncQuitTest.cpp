#include "SyncServiceFixture.h"

#include "support/TempDir.h"

#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

namespace sorvane::workspace::test {
namespace {

namespace fs = std::filesystem;

class SyncQuit : public SyncServiceFixture {};

// The application quits while a sync waits for an authenticated fetch: the
// worker pool stops and main returns, so the run never resumes. Its git
// (a session of its own, no terminal to lose) must not keep running, and
// the credential shim holding the token must not stay on disk.
TEST_F(SyncQuit, QuittingDuringAnAuthenticatedCallLeavesNoGitAndNoShim) {
    makeRemoteAndClones();
    fixtureGit(work(), {"remote", "set-url", "origin", "https://example.invalid/library.git"});
    const auto mark = dir_ / "fetch-started";
    const auto git = dir_ / "held-git.sh";
    std::ofstream(git) << "#!/bin/sh\n"
                       << "case \" $* \" in *\" fetch \"*)\n"
                       << "  echo \"$$ $GIT_ASKPASS\" > '" << mark.string() << ".tmp'\n"
                       << "  mv '" << mark.string() << ".tmp' '" << mark.string() << "'\n"
                       << "  exec sleep 600 ;;\n"
                       << "esac\n"
                       << "exec /usr/bin/git \"$@\"\n";
    ::chmod(git.c_str(), 0755);

    auto run = sorvane::test::runProgram(
        {SYNC_QUIT_HELPER, work().string(), git.string(), askpassBase().string(), mark.string()},
        sorvane::test::environmentWithout({}));
    ASSERT_EQ(run.status, 0) << run.err;

    pid_t fetch = 0;
    std::string askpass;
    std::ifstream(mark) >> fetch >> askpass;
    ASSERT_GT(fetch, 0);
    ASSERT_FALSE(askpass.empty());
    for (int i = 0; i < 6000 && alive(fetch); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(alive(fetch)) << "git still runs after the application quit";
    EXPECT_FALSE(fs::exists(fs::path(askpass).parent_path())) << askpass;
    EXPECT_TRUE(askpassLeftovers().empty());
    if (alive(fetch)) ::kill(fetch, SIGKILL);
}

}  // namespace
}  // namespace sorvane::workspace::test
