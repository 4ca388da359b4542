/*
 * Runs the askpass script a session writes and checks its answers, its permissions and what stays
 * on disk. A typical test creates a session in a temporary base folder, runs the script through
 * the shell with a git prompt as its argument, compares exit status and output, then calls
 * cleanup. Tables of prompts and hosts cover which requests are answered and which host names are
 * refused at construction. The script text and the sweep of old folders are tested through static
 * functions, without a session. One test also needs shellcheck on the PATH.
 */
#include "workspace/sync/GitAskpassSession.h"

#include "workspace/sync/SyncError.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <regex>

namespace sorvane::workspace {
namespace {

// A status of -1 means that the command could not be started or did not exit normally, for example
// because a signal ended it.
struct ScriptRun {
    int status = -1;
    std::string output;
};

// Wraps a value in single quotes, inside which the shell expands nothing, so it arrives as exactly
// one argument even when it has spaces.
std::string shellQuoted(std::string_view value) {
    std::string out = "'";
    for (char c : value) {
        // A single quote cannot be escaped inside single quotes, so the text is closed, an escaped
        // quote added and the text reopened: it's becomes 'it'\''s'.
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

// Captures standard output only; a caller that wants error text too has to add 2>&1 to the
// command. A program the shell cannot find shows up as status 127, not -1.
ScriptRun runCommand(const std::string& command) {
    ScriptRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    // The pipe has been read to its end by now, so the command is not cut off while writing.
    // pclose waits for it and returns a wait status, which still has to be unpacked.
    int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The way git runs it: the script itself, the prompt as its one argument.
ScriptRun runScript(const GitAskpassSession& session, std::string_view prompt) {
    // Both parts are quoted because prompts contain spaces and single quotes. Error output is
    // dropped so that the result holds only the answer.
    return runCommand(shellQuoted(session.scriptPath().string()) + " " + shellQuoted(prompt) + " 2>/dev/null");
}

mode_t modeOf(const std::filesystem::path& path) {
    // Zeroed first, so a path that cannot be read gives mode 0 and fails the comparison with 0700.
    struct stat info {};
    ::stat(path.c_str(), &info);
    // Drops the file type but keeps the setuid, setgid and sticky bits, so a stray one of those
    // also breaks the comparison.
    return info.st_mode & 07777;
}

struct PromptCase {
    const char* name;
    const char* host;
    const char* prompt;
    int status;
    const char* output;
};

class AskpassPrompt : public testing::TestWithParam<PromptCase> {
protected:
    test::TempDir base_{"askpass"};
};

TEST_P(AskpassPrompt, AnswersOnlyTheExactHost) {
    const auto& row = GetParam();
    // User name and password differ, so the output shows which of the two the script chose.
    GitAskpassSession session(row.host, "x-access-token", "tok-123", base_.path());
    auto run = runScript(session, row.prompt);
    EXPECT_EQ(run.status, row.status);
    EXPECT_EQ(run.output, row.output);
    session.cleanup();
}

INSTANTIATE_TEST_SUITE_P(
    Prompts, AskpassPrompt,
    testing::Values(
        PromptCase{"username", "example.org", "Username for 'https://example.org': ", 0, "x-access-token\n"},
        PromptCase{"password", "example.org", "Password for 'https://x-access-token@example.org': ", 0, "tok-123\n"},
        PromptCase{"usernameWithPort", "127.0.0.1", "Username for 'https://127.0.0.1:8443': ", 0, "x-access-token\n"},
        PromptCase{"passwordWithPort", "127.0.0.1", "Password for 'https://x-access-token@127.0.0.1:8443': ", 0,
                   "tok-123\n"},
        PromptCase{"redirectToLongerAddress", "127.0.0.1", "Username for 'https://127.0.0.11:8443': ", 1, ""},
        PromptCase{"redirectPasswordToLongerAddress", "127.0.0.1",
                   "Password for 'https://x-access-token@127.0.0.11:8443': ", 1, ""},
        PromptCase{"lookAlikeSuffix", "example.org", "Username for 'https://example.org.evil.test': ", 1, ""},
        PromptCase{"lookAlikePrefix", "example.org", "Username for 'https://myexample.org': ", 1, ""},
        PromptCase{"otherHost", "example.org", "Username for 'https://other.test': ", 1, ""},
        PromptCase{"otherPromptForHost", "example.org", "Passphrase for 'https://example.org': ", 1, ""},
        PromptCase{"usernameWithoutTls", "example.org", "Username for 'http://example.org': ", 1, ""},
        PromptCase{"passwordWithoutTls", "example.org", "Password for 'http://x-access-token@example.org': ", 1, ""},
        PromptCase{"usernameWithoutTlsWithPort", "127.0.0.1", "Username for 'http://127.0.0.1:8080': ", 1, ""},
        PromptCase{"passwordWithoutTlsWithPort", "127.0.0.1",
                   "Password for 'http://x-access-token@127.0.0.1:8080': ", 1, ""},
        PromptCase{"sshHostKeyQuestion", "example.org",
                   "Are you sure you want to continue connecting (yes/no)? example.org", 1, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct HostCase {
    const char* name;
    const char* host;
};

class AskpassHost : public testing::TestWithParam<HostCase> {};

TEST_P(AskpassHost, RefusesUnsupportedCharactersAndCreatesNothing) {
    test::TempDir base("askpass-host");
    try {
        GitAskpassSession session(GetParam().host, "u", "p", base.path());
        // Reached only if the constructor accepted the host. FAIL records the failure and returns,
        // so the check of the folder below is skipped.
        FAIL() << "accepted " << GetParam().host;
    } catch (const SyncFailure& failure) {
        EXPECT_EQ(failure.error(),
                  SyncError::askpassSetupFailed(std::string("remote host contains unsupported characters: ") + GetParam().host));
    }
    // The host has to be checked before the folder is created, or a refused session would leave
    // one behind.
    EXPECT_TRUE(std::filesystem::is_empty(base.path()));
}

// A host with a port is refused here even though prompts with a port are answered: the session
// takes the bare host, and the script allows for the port.
INSTANTIATE_TEST_SUITE_P(Hosts, AskpassHost,
                         testing::Values(HostCase{"empty", ""}, HostCase{"withPort", "example.org:443"},
                                         HostCase{"withUser", "u@example.org"}, HostCase{"underscore", "my_host"},
                                         HostCase{"space", "a b"}, HostCase{"quote", "a\"b"},
                                         HostCase{"nonAscii", "bücher.example"}),
                         [](const auto& info) { return std::string(info.param.name); });

class AskpassSessionTest : public testing::Test {
protected:
    test::TempDir base_{"askpass-session"};
};

TEST_F(AskpassSessionTest, PasswordWithShellCharactersComesBackExactly) {
    // The \\n is a backslash and the letter n, so this also catches a script that prints with
    // escape sequences interpreted. The double spaces would shrink if the value were expanded
    // unquoted.
    const std::string password = "it's \"quoted\" $HOME `id` \\n back\\slash  two  spaces;|&";
    const std::string username = "o'neil $USER";
    GitAskpassSession session("example.org", username, password, base_.path());
    // The prompt names u, not the session's user name: the script accepts any user before the host
    // in a password prompt.
    EXPECT_EQ(runScript(session, "Password for 'https://u@example.org': ").output, password + "\n");
    EXPECT_EQ(runScript(session, "Username for 'https://example.org': ").output, username + "\n");
    session.cleanup();
}

TEST_F(AskpassSessionTest, ScriptPassesShellSyntaxAndShellcheck) {
    GitAskpassSession plain("git.example.org", "x-access-token", "ghp_0123456789abcdef", base_.path());
    auto script = shellQuoted(plain.scriptPath().string());
    // With -n the shell parses the script without running it.
    EXPECT_EQ(runCommand("sh -n " + script + " 2>&1").status, 0);
    // At the default severity even a note makes shellcheck exit with a nonzero status, so this
    // plain script must draw no remarks.
    auto check = runCommand("shellcheck -s sh " + script + " 2>&1");
    EXPECT_EQ(check.status, 0) << check.output;
    plain.cleanup();

    // A "$" inside the quoted secret draws shellcheck's note that single
    // quotes do not expand, which is the point; nothing above a note.
    GitAskpassSession exotic("git.example.org", "x-access-token", "a'b\"c$d `e` \\f", base_.path());
    script = shellQuoted(exotic.scriptPath().string());
    EXPECT_EQ(runCommand("sh -n " + script + " 2>&1").status, 0);
    check = runCommand("shellcheck -s sh -S warning " + script + " 2>&1");
    EXPECT_EQ(check.status, 0) << check.output;
    exotic.cleanup();
}

TEST_F(AskpassSessionTest, FolderAndScriptAreOwnerOnlyAndNamedWithAnUpperCaseUuid) {
    GitAskpassSession session("example.org", "u", "p", base_.path());
    EXPECT_EQ(modeOf(session.directory()), 0700u);
    EXPECT_EQ(modeOf(session.scriptPath()), 0700u);
    EXPECT_EQ(session.scriptPath().filename(), "askpass.sh");
    EXPECT_EQ(session.directory().parent_path(), base_.path());
    // The 4 and the [89AB] are the version and variant digits of a random UUID. regex_match has to
    // cover the whole name, so extra characters at either end fail.
    EXPECT_TRUE(std::regex_match(session.directory().filename().string(),
                                 std::regex("velmora-sync-askpass-[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")));
    session.cleanup();
    EXPECT_FALSE(std::filesystem::exists(session.directory()));
    session.cleanup();  // a second call does nothing
    EXPECT_TRUE(std::filesystem::is_empty(base_.path()));
}

TEST_F(AskpassSessionTest, ScriptTextIsSixteenLinesWithoutAFinalLineFeed) {
    auto text = GitAskpassSession::scriptText("h.example", "u", "p");
    // Fifteen line feeds separate sixteen lines, as the last line has none.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 15);
    EXPECT_NE(text.back(), '\n');
    EXPECT_TRUE(text.starts_with("#!/bin/sh\n"));
    // Each kind of prompt has two patterns, one ending the host with the closing quote and one
    // with the colon before a port. Only the asterisks outside the double quotes are wildcards.
    EXPECT_NE(text.find("\n  \"Username for 'https://h.example'\"*|\"Username for 'https://h.example:\"*|"
                        "\"Password for 'https://\"*\"@h.example'\"*|\"Password for 'https://\"*\"@h.example:\"*)\n"),
              std::string::npos);
}

TEST_F(AskpassSessionTest, MissingBaseFolderFailsWithTheDirectoryText) {
    try {
        // The session creates its own folder but not the base, so a missing base surfaces as the
        // system's error text.
        GitAskpassSession session("example.org", "u", "p", base_ / "missing");
        FAIL();
    } catch (const SyncFailure& failure) {
        EXPECT_EQ(failure.error().text, "could not create private credential directory: No such file or directory");
    }
}

TEST_F(AskpassSessionTest, SweepRemovesOnlyOldFoldersWithOurPrefix) {
    auto old = base_ / "velmora-sync-askpass-OLD";
    auto fresh = base_ / "velmora-sync-askpass-FRESH";
    auto other = base_ / "someone-else";
    // All three are created first, since a write time can only be set on something that exists.
    // The fresh folder keeps its creation time.
    for (const auto& folder : {old, fresh, other}) std::filesystem::create_directory(folder);
    auto hourAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    std::filesystem::last_write_time(old, hourAgo);
    // As old as the first folder, so only its name can save it from the sweep; the fresh one has
    // the prefix and is saved by its age.
    std::filesystem::last_write_time(other, hourAgo);
    GitAskpassSession::sweepStale(base_.path());
    EXPECT_FALSE(std::filesystem::exists(old));
    EXPECT_TRUE(std::filesystem::exists(fresh));
    EXPECT_TRUE(std::filesystem::exists(other));
}

}  // namespace
}  // namespace sorvane::workspace
