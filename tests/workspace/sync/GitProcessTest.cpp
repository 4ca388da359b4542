#include "GitFixture.h"

namespace sorvane::workspace::test {
namespace {

class GitProcessRun : public GitFixture {
protected:
    /// The child's environment as "NAME=value" lines, through /usr/bin/env.
    std::string environmentSeen(platform::EnvironmentMap extra) {
        GitProcess process = gitProcess();
        process.executable = "/usr/bin/env";
        auto result = await(process.run({}, dir_.path(), std::move(extra), SyncRedactor(), 30));
        return "\n" + result.output.stdoutText();
    }
};

TEST_F(GitProcessRun, BaseVariablesMakeGitQuietAndUntranslatedAndTheCallerWins) {
    ::setenv("GIT_EDITOR", "vim", 1);
    auto seen = environmentSeen({});
    ::unsetenv("GIT_EDITOR");
    for (const char* line : {"\nLC_ALL=C\n", "\nGIT_TERMINAL_PROMPT=0\n", "\nGIT_EDITOR=true\n"}) {
        EXPECT_NE(seen.find(line), std::string::npos) << line;
    }
    seen = environmentSeen({{"LC_ALL", "POSIX"}, {"GIT_ASKPASS", "/x/askpass.sh"}});
    EXPECT_NE(seen.find("\nLC_ALL=POSIX\n"), std::string::npos);
    EXPECT_NE(seen.find("\nGIT_ASKPASS=/x/askpass.sh\n"), std::string::npos);
}

TEST_F(GitProcessRun, ResultCarriesTheRedactedCommand) {
    fixtureGit(dir_.path(), {"init", "-q", "-b", "main", "repo"});
    auto result = await(gitProcess().run({"ls-remote", "https://ann:pw@example.invalid/r\n.git"}, dir_ / "repo",
                                         {{"GIT_ALLOW_PROTOCOL", "none"}}, SyncRedactor(), 30));
    EXPECT_EQ(result.redactedCommand, "ls-remote https://«redacted»@example.invalid/r\\n.git");
    EXPECT_NE(result.output.exitCode, 0);
}

TEST_F(GitProcessRun, LaunchFailureIsRedacted) {
    GitProcess process = gitProcess();
    process.executable = dir_ / "no-such-git";
    SyncRedactor redactor("https://example.org/r.git", SyncCredential{"x-access-token", "tok-5"});
    try {
        await(process.run({"fetch", "https://u:tok-5@example.org/r.git"}, std::nullopt, {}, redactor, 30));
        ADD_FAILURE() << "started";
    } catch (const GitProcessError& error) {
        EXPECT_EQ(error.kind(), GitProcessError::Kind::launchFailed);
        EXPECT_EQ(error.detail(), "fetch https://«redacted»@example.org/r.git: No such file or directory");
    }
}

}  // namespace
}  // namespace sorvane::workspace::test
