/*
 * Exercises the shell script that installs the command line tool, mostly by writing it and really
 * running it against a throwaway HOME. A shared fixture builds that sandbox, and the fixtures
 * derived from it add tables of environments and of commands that already exist. Quoting, the
 * choice of folder and the choice of terminal are checked by direct calls, with lambdas answering
 * for the file system. The last tests drive CommandLineToolInstaller from start to end, with its
 * environment replaced so that a launch is recorded and a terminal is never opened.
 */
#include "app/launch/CommandLineToolInstaller.h"

#include "support/ProgramRun.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <sys/stat.h>

namespace sorvane::app {
namespace {

namespace fs = std::filesystem;

using test::ProgramRun;
using test::runProgram;

// A sandbox HOME with the bundled tool, and the installer written for it.
// PATH never names a real folder that sudo or a write could reach.
class InstallerSandbox : public ::testing::Test {
protected:
    // The members below are initialised before this body runs, so home is already usable. The
    // second line of the tool is the marker by which a later install recognises the file as its
    // own, so the fixture's tool must keep it.
    InstallerSandbox() {
        fs::create_directories(home / ".local/bin");
        fs::create_directories(dir / "tmp");
        tool = dir.write("bundle/bin/sorvane", "#!/bin/sh\n# Managed by Sorvane CLI\necho launched \"$@\"\n");
    }

    // A failed write is recorded by the expectation, and std::get then throws, which ends the test
    // before a bad path can be used.
    fs::path writeScript() {
        auto written = writeCommandLineToolInstallerScript(tool, dir / "tmp");
        EXPECT_TRUE(std::holds_alternative<fs::path>(written));
        return std::get<fs::path>(written);
    }

    // The script is expected to delete itself and its folder whatever its status, so callers that
    // expect a refusal get the same two checks.
    ProgramRun runInstaller(const std::string& path) {
        const auto script = writeScript();
        auto result = runProgram({"/bin/sh", script.string()}, {"HOME=" + home.string(), "PATH=" + path});
        EXPECT_FALSE(fs::exists(script)) << "the installer stayed behind";
        EXPECT_FALSE(fs::exists(script.parent_path())) << "the installer's folder stayed behind";
        return result;
    }

    // The sandbox folder comes first so that it can be chosen as the target; the two system
    // folders supply the programs the script calls.
    std::string sandboxPath() const { return (home / ".local/bin").string() + ":/usr/bin:/bin"; }

    // The order of these members matters: home is built from dir, and bin from home.
    test::TempDir dir{"sorvane-cli"};
    fs::path home = dir / "home";
    fs::path bin = home / ".local/bin";
    fs::path tool;
};

TEST_F(InstallerSandbox, GeneratedScriptIsCleanUnderShellcheck) {
    // The path holds a single quote, double quotes and a space, so the script passes the linter
    // only if the path is quoted properly inside it.
    const auto quoted = dir.write("it's \"odd\" bin/sorvane", "");
    auto written = writeCommandLineToolInstallerScript(quoted, dir / "tmp");
    ASSERT_TRUE(std::holds_alternative<fs::path>(written));
    const auto script = std::get<fs::path>(written);
    const auto result = runProgram({"/usr/bin/shellcheck", "-s", "sh", script.string()}, {"PATH=/usr/bin:/bin"});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
}

TEST_F(InstallerSandbox, ScriptIsPrivateAndAloneInItsFolder) {
    const auto script = writeScript();
    struct stat info{};
    ASSERT_EQ(::stat(script.c_str(), &info), 0);
    // The mask 07777 keeps the setuid, setgid and sticky bits along with the permissions, so
    // equality with 0700 means owner access and nothing more.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    ASSERT_EQ(::stat(script.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    // The distance from the first entry to the end iterator is the number of entries, so 1 means
    // the script shares its folder with nothing.
    EXPECT_EQ(std::distance(fs::directory_iterator(script.parent_path()), fs::directory_iterator()), 1);
    EXPECT_TRUE(script.filename().string().starts_with("install-sorvane-cli-"));
    EXPECT_EQ(script.extension(), ".sh");
}

// Sets or clears one environment variable for the test's length.
class ScopedVariable {
public:
    // The old value is copied before the change, because the pointer from getenv may not survive
    // setenv. An empty optional removes the variable, which is not the same as setting it to an
    // empty string. The name is kept as a bare pointer, so it must outlive the object; the callers
    // pass literals.
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    // A variable that did not exist before is removed again, not left behind with an empty value.
    ~ScopedVariable() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }
    // A copy would restore the variable a second time, possibly after someone else had set it.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Where the script goes when no folder is given: the runtime folder, else the
// temporary folder; below the sandbox, by name ("" for unset).
struct ScriptFolderCase {
    const char* name;
    const char* runtimeDirectory;
    const char* temporaryDirectory;
    std::optional<const char*> expectedParent;  // nothing: a reported failure
};

// Taking the parameter interface as a second base gives the sandbox fixture a GetParam without
// changing the fixture itself.
class ScriptFolderTest : public InstallerSandbox, public ::testing::WithParamInterface<ScriptFolderCase> {};

TEST_P(ScriptFolderTest, TakesTheSessionsFolderOrSaysItCannot) {
    const auto& c = GetParam();
    // The fixture makes tmp but not run, so it is added here. The folder called missing is never
    // made.
    fs::create_directories(dir / "run");
    // Turns a table entry into a variable's value. For example, "run" becomes an absolute path
    // below the sandbox, "./run" stays relative so that the relative case is really tested, and ""
    // leaves the variable unset.
    auto inSandbox = [this](const char* name) -> std::optional<std::string> {
        if (!*name) return std::nullopt;
        return name[0] == '/' || name[0] == '.' ? std::string(name) : (dir / name).string();
    };
    ScopedVariable runtime("XDG_RUNTIME_DIR", inSandbox(c.runtimeDirectory));
    ScopedVariable temporary("TMPDIR", inSandbox(c.temporaryDirectory));

    // The empty parent is what makes the function look at the two variables set above.
    const auto written = writeCommandLineToolInstallerScript(tool, {});
    if (!c.expectedParent) {
        ASSERT_TRUE(std::holds_alternative<CommandLineToolInstallError>(written));
        EXPECT_EQ(std::get<CommandLineToolInstallError>(written).kind,
                  CommandLineToolInstallError::Kind::installerScriptWriteFailed);
        return;
    }
    ASSERT_TRUE(std::holds_alternative<fs::path>(written));
    const auto script = std::get<fs::path>(written);
    // Two steps up, because the script sits in a folder of its own inside the chosen one.
    EXPECT_EQ(script.parent_path().parent_path(), dir / *c.expectedParent);
    // The script is not run in this test, so it cannot remove itself.
    fs::remove_all(script.parent_path());
}

// A usable runtime folder wins even when TMPDIR is missing or names a regular file, here the tool
// written by the fixture. A relative runtime folder is passed over in favour of TMPDIR. With
// neither usable, the result is an error and not some other folder.
INSTANTIATE_TEST_SUITE_P(
    Environments, ScriptFolderTest,
    ::testing::Values(ScriptFolderCase{"RuntimeFolderFirst", "run", "tmp", "run"},
                      ScriptFolderCase{"RuntimeFolderWhileTmpdirIsMissing", "run", "missing", "run"},
                      ScriptFolderCase{"RuntimeFolderWhileTmpdirIsAFile", "run", "bundle/bin/sorvane", "run"},
                      ScriptFolderCase{"TmpdirWithoutRuntimeFolder", "", "tmp", "tmp"},
                      ScriptFolderCase{"RelativeRuntimeFolderIsIgnored", "./run", "tmp", "tmp"},
                      ScriptFolderCase{"MissingTmpdirWithoutRuntimeFolder", "", "missing", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstallerSandbox, InstallsIntoLocalBinWithoutSudoAndRelativeAliases) {
    const auto result = runInstaller(sandboxPath());

    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(test::readFile(bin / "velmora"), test::readFile(tool));
    EXPECT_EQ(fs::status(bin / "velmora").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    for (const char* alias : {"xqv", "sorvane"}) {
        ASSERT_TRUE(fs::is_symlink(bin / alias)) << alias;
        // The link text is the bare name, not a full path, so the aliases go on working if the
        // folder is moved as a whole.
        EXPECT_EQ(fs::read_symlink(bin / alias), "velmora");
    }
    EXPECT_NE(result.out.find("Sorvane CLI is ready."), std::string::npos);
    EXPECT_NE(result.out.find("  Installed in: " + bin.string()), std::string::npos);
    EXPECT_NE(result.out.find("Try it now: xqv ."), std::string::npos);
    // The target is writable by the user, so the output must not even mention sudo.
    EXPECT_EQ(result.out.find("sudo"), std::string::npos);
}

// What is already at the command names decides whether the script goes on.
struct ExistingCommandCase {
    std::string name;
    // Runs before the installer and puts the existing command in place; the second argument lets a
    // case link to the bundled tool.
    std::function<void(const fs::path& bin, const fs::path& tool)> prepare;
    bool installs;
    std::string refusedName;  // when it refuses
};

class ExistingCommandTest : public InstallerSandbox, public ::testing::WithParamInterface<ExistingCommandCase> {};

TEST_P(ExistingCommandTest, ReplacesOnlyWhatItInstalled) {
    const auto& c = GetParam();
    c.prepare(bin, tool);
    // Read after the preparation and before the run. If the script replaced the primary command
    // first and only then found a foreign alias, the comparison at the end would show it.
    const auto before = test::readFile(bin / "velmora");

    const auto result = runInstaller(sandboxPath());

    if (c.installs) {
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(test::readFile(bin / "velmora"), test::readFile(tool));
    } else {
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("Refusing to replace existing command that was not installed by Sorvane: " +
                                  (bin / c.refusedName).string()),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(test::readFile(bin / "velmora"), before) << "changed before refusing";
    }
}

void writeText(const fs::path& path, const std::string& text) {
    FILE* file = std::fopen(path.c_str(), "w");
    std::fputs(text.c_str(), file);
    std::fclose(file);
}

// A primary command counts as the installer's own if it is a regular file with the marker as a
// whole line. The echo case contains the same text but not as a line of its own, so it is refused,
// and so is a symlink to the tool, although the tool carries the marker. An alias counts if it
// links to velmora, by relative or absolute path; plain files, other targets and dangling links
// are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExistingCommandTest,
    ::testing::Values(
        ExistingCommandCase{"OurLauncher",
                            [](const fs::path& b, const fs::path&) {
                                writeText(b / "velmora", "#!/bin/sh\n# Managed by Sorvane CLI\nexec old\n");
                            },
                            true, ""},
        ExistingCommandCase{"ForeignPrimary",
                            [](const fs::path& b, const fs::path&) { writeText(b / "velmora", "#!/bin/sh\necho mine\n"); },
                            false, "velmora"},
        ExistingCommandCase{"MarkerNotOnItsOwnLine",
                            [](const fs::path& b, const fs::path&) {
                                writeText(b / "velmora", "#!/bin/sh\necho '# Managed by Sorvane CLI'\n");
                            },
                            false, "velmora"},
        ExistingCommandCase{"PrimaryIsASymlink",
                            [](const fs::path& b, const fs::path& t) { fs::create_symlink(t, b / "velmora"); },
                            false, "velmora"},
        ExistingCommandCase{"ForeignAliasFile",
                            [](const fs::path& b, const fs::path&) { writeText(b / "xqv", "#!/bin/sh\n"); },
                            false, "xqv"},
        ExistingCommandCase{"AliasLinkedElsewhere",
                            [](const fs::path& b, const fs::path&) { fs::create_symlink("/usr/bin/true", b / "sorvane"); },
                            false, "sorvane"},
        ExistingCommandCase{"OurRelativeAlias",
                            [](const fs::path& b, const fs::path&) { fs::create_symlink("velmora", b / "xqv"); },
                            true, ""},
        ExistingCommandCase{"OurAbsoluteAlias",
                            [](const fs::path& b, const fs::path&) { fs::create_symlink(b / "velmora", b / "sorvane"); },
                            true, ""},
        ExistingCommandCase{"DanglingAliasLink",
                            [](const fs::path& b, const fs::path&) { fs::create_symlink("nowhere", b / "xqv"); },
                            false, "xqv"}),
    [](const auto& info) { return info.param.name; });

// The second run meets the file and both links left by the first and has to accept all three.
TEST_F(InstallerSandbox, InstallingTwiceReplacesItsOwnCommands) {
    ASSERT_EQ(runInstaller(sandboxPath()).status, 0);
    const auto second = runInstaller(sandboxPath());
    EXPECT_EQ(second.status, 0) << second.err;
}

TEST_F(InstallerSandbox, TheBundledLauncherIsRecognisedAsOurs) {
    auto resource = commandLineToolResourceURL();
    ASSERT_TRUE(std::holds_alternative<fs::path>(resource));
    // Replaces the fixture's small script with the launcher that is really bundled. The first
    // install puts it in place, and the second succeeds only if that launcher carries the marker
    // too.
    tool = std::get<fs::path>(resource);
    ASSERT_EQ(runInstaller(sandboxPath()).status, 0);
    const auto again = runInstaller(sandboxPath());
    EXPECT_EQ(again.status, 0) << again.err;
}

TEST(ShellQuotingTest, TheShellReadsTheTextBackUnchanged) {
    for (const std::string text : {"plain", "it's", "''", "a b\tc\nd", "$HOME `x` \"q\" \\n", ""}) {
        // With printf %s the shell prints its argument without adding a newline, so the output can
        // be compared with the input exactly, including the tab, the newline and the characters a
        // shell would expand.
        const auto result = runProgram({"/bin/sh", "-c", "printf %s " + shellQuoted(text)}, {"PATH=/usr/bin:/bin"});
        EXPECT_EQ(result.out, text);
    }
    // A single quote cannot stand inside single quotes, so the text is closed, an escaped quote is
    // added, and the quoting is opened again: 'it' then \' then 's'.
    EXPECT_EQ(shellQuoted("it's"), "'it'\\''s'");
}

struct ChoiceCase {
    std::string name;
    std::string path;
    std::string home;
    // The folders the test's predicate reports as writable. They are matched as exact strings, so
    // the disk is not consulted by it.
    std::set<std::string> writable;
    std::optional<CommandLineToolInstallChoice> expected;
};

class InstallChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(InstallChoiceTest, PicksTheFolderAndWhetherSudoIsNeeded) {
    const auto& c = GetParam();
    const auto choice = chooseCommandLineToolInstallDirectory(
        c.path, c.home, [&](const fs::path& folder) { return c.writable.count(folder.string()) > 0; });
    EXPECT_EQ(choice, c.expected);
}

// Writable folders under HOME come first, then /usr/local/bin, the one folder for which sudo may
// be asked. Other entries must be writable and acceptable: in FirstWritableSafeEntry, /usr/bin is
// passed over although writable, /opt/a is not writable, and /opt/b is taken. If nothing fits, the
// answer is .local/bin under HOME without sudo, even when PATH does not list it; an empty HOME
// gives no choice.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstallChoiceTest,
    ::testing::Values(
        ChoiceCase{"LocalBinWinsOverEverything", "/usr/local/bin:/h/.local/bin:/opt/x", "/h",
                   {"/h/.local/bin", "/usr/local/bin", "/opt/x"}, CommandLineToolInstallChoice{"/h/.local/bin", false}},
        ChoiceCase{"HomeBinNext", "/h/bin:/usr/bin", "/h", {"/h/bin"}, CommandLineToolInstallChoice{"/h/bin", false}},
        ChoiceCase{"UnwritableLocalBinIsSkipped", "/h/.local/bin:/usr/local/bin", "/h", {"/usr/local/bin"},
                   CommandLineToolInstallChoice{"/usr/local/bin", false}},
        ChoiceCase{"UsrLocalBinNeedsSudoWhenNotWritable", "/usr/local/bin:/usr/bin", "/h", {},
                   CommandLineToolInstallChoice{"/usr/local/bin", true}},
        ChoiceCase{"OnlyUsrLocalBinMayNeedSudo", "/opt/homebrew/bin:/usr/bin", "/h", {},
                   CommandLineToolInstallChoice{"/h/.local/bin", false}},
        ChoiceCase{"FirstWritableSafeEntry", "/usr/bin:/opt/a:/opt/b", "/h", {"/usr/bin", "/opt/b"},
                   CommandLineToolInstallChoice{"/opt/b", false}},
        ChoiceCase{"NoSudoIntoArbitraryEntries", "/usr/games:/snap/bin", "/h", {},
                   CommandLineToolInstallChoice{"/h/.local/bin", false}},
        ChoiceCase{"RelativeEntriesAreNotSafe", "bin:.", "/h", {"bin", "."},
                   CommandLineToolInstallChoice{"/h/.local/bin", false}},
        ChoiceCase{"NoHomeNoChoice", "/usr/bin", "", {}, std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST(TerminalCommandLineTest, TakesTheFirstTerminalThatIsInstalled) {
    const std::vector<std::string> command{"/bin/sh", "/run/x.sh"};
    // Builds a lookup that knows just the given names. The set is captured by value because the
    // returned lambda outlives this call.
    auto finder = [](std::set<std::string> installed) {
        return [installed](const std::string& name) -> std::optional<fs::path> {
            if (!installed.count(name)) return std::nullopt;
            return fs::path("/usr/bin") / name;
        };
    };
    // The order of preference is the function's, not the set's. The separator depends on the
    // terminal: gnome-terminal takes "--" before the command, while the other two checked below
    // take "-e".
    EXPECT_EQ(terminalCommandLine(command, finder({"xterm", "gnome-terminal"})),
              (std::vector<std::string>{"/usr/bin/gnome-terminal", "--", "/bin/sh", "/run/x.sh"}));
    EXPECT_EQ(terminalCommandLine(command, finder({"xterm"})),
              (std::vector<std::string>{"/usr/bin/xterm", "-e", "/bin/sh", "/run/x.sh"}));
    EXPECT_EQ(terminalCommandLine(command, finder({"x-terminal-emulator", "konsole"})),
              (std::vector<std::string>{"/usr/bin/x-terminal-emulator", "-e", "/bin/sh", "/run/x.sh"}));
    EXPECT_EQ(terminalCommandLine(command, finder({})), std::nullopt);
}

class InstallOperationTest : public InstallerSandbox {
protected:
    // Gives a fresh environment on each call, so a test can alter one without affecting the next.
    // The lambdas capture the fixture, so terminals or tool may still be changed after the
    // environment is made.
    CommandLineToolInstaller::Environment environment() {
        CommandLineToolInstaller::Environment e;
        e.toolResource = [this] { return std::variant<fs::path, CommandLineToolInstallError>(tool); };
        e.scriptParent = dir / "tmp";
        e.pathVariable = sandboxPath();
        e.home = home.string();
        // Together with sandboxPath this leads to the sandbox's own folder, for which no sudo and
        // so no terminal is needed.
        e.writable = [](const fs::path& folder) { return folder.string().find("/.local/bin") != std::string::npos; };
        e.findProgram = [this](const std::string& name) -> std::optional<fs::path> {
            if (!terminals.count(name)) return std::nullopt;
            return fs::path("/usr/bin") / name;
        };
        // Records each launch but runs the command only when it starts with /bin/sh, so a terminal
        // is not opened. True means that the process was started; the script's own status is kept
        // in run.
        e.spawn = [this](const std::vector<std::string>& argv, std::string&) {
            spawned.push_back(argv);
            if (argv.front() == "/bin/sh") {
                run = runProgram(argv, {"HOME=" + home.string(), "PATH=" + sandboxPath()});
            }
            return true;
        };
        return e;
    }

    bool scriptFolderEmpty() {
        return !fs::exists(dir / "tmp") || fs::is_empty(dir / "tmp");
    }

    std::set<std::string> terminals;
    std::vector<std::vector<std::string>> spawned;
    ProgramRun run;
};

TEST_F(InstallOperationTest, RunsTheScriptDirectlyWhenNoPasswordIsNeeded) {
    fs::create_directories(dir / "tmp");
    // A terminal is on offer, so finding /bin/sh at the head of the command shows that it was left
    // out by choice and not for lack of one.
    terminals = {"xterm"};
    EXPECT_EQ(CommandLineToolInstaller(environment()).installCommandLineTool(), std::nullopt);

    ASSERT_EQ(spawned.size(), 1u);
    EXPECT_EQ(spawned[0][0], "/bin/sh");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_regular_file(bin / "velmora"));
    EXPECT_TRUE(scriptFolderEmpty());
}

TEST_F(InstallOperationTest, AskingForThePasswordNeedsATerminal) {
    fs::create_directories(dir / "tmp");
    auto e = environment();
    // With /usr/local/bin on PATH and nothing writable, the choice falls on sudo, which needs a
    // terminal to ask for the password. The terminals set is still empty, so the attempt must fail
    // before a launch.
    e.pathVariable = "/usr/local/bin:/usr/bin";
    e.writable = [](const fs::path&) { return false; };

    EXPECT_EQ(CommandLineToolInstaller(e).installCommandLineTool(),
              (CommandLineToolInstallError{CommandLineToolInstallError::Kind::terminalAutomationFailed,
                                           std::string("no terminal emulator found")}));
    EXPECT_TRUE(spawned.empty());
    EXPECT_TRUE(scriptFolderEmpty()) << "a script that never ran stayed behind";

    terminals = {"konsole"};
    e = environment();
    e.pathVariable = "/usr/local/bin:/usr/bin";
    e.writable = [](const fs::path&) { return false; };
    // This time the launch is only recorded, because the test runs the command itself further
    // down.
    e.spawn = [this](const std::vector<std::string>& argv, std::string&) {
        spawned.push_back(argv);
        return true;
    };
    EXPECT_EQ(CommandLineToolInstaller(e).installCommandLineTool(), std::nullopt);
    ASSERT_EQ(spawned.size(), 1u);
    ASSERT_GE(spawned[0].size(), 4u);
    EXPECT_EQ(spawned[0][0], "/usr/bin/konsole");
    EXPECT_EQ(spawned[0][1], "-e");
    EXPECT_EQ(spawned[0][2], "/bin/sh");
    const fs::path script = spawned[0].back();
    // The call has returned, but the script must still be there, since a real terminal would start
    // it later. Removing it is the script's own task.
    EXPECT_TRUE(fs::is_regular_file(script));

    // What the terminal runs: the installer, then a wait for Enter; the
    // installer's own status comes back.
    std::vector<std::string> inTerminal(spawned[0].begin() + 2, spawned[0].end());
    // The first two words, the terminal and its option, are dropped, and the rest runs as the
    // terminal would run it. The script picks its folder from the PATH it is given now, so it
    // installs into the sandbox and needs no sudo.
    const auto held = runProgram(inTerminal, {"HOME=" + home.string(), "PATH=" + sandboxPath()});
    EXPECT_EQ(held.status, 0) << held.err;
    EXPECT_NE(held.out.find("Press Enter to close this window."), std::string::npos);
    EXPECT_FALSE(fs::exists(script));
}

// Goes through three failures in the order of the work: no tool to install, a launch that fails
// after the script is written, and a script that cannot be written.
TEST_F(InstallOperationTest, FailuresWriteNothingOrRemoveTheScript) {
    fs::create_directories(dir / "tmp");
    auto e = environment();
    e.toolResource = [] {
        return std::variant<fs::path, CommandLineToolInstallError>(
            CommandLineToolInstallError{CommandLineToolInstallError::Kind::bundledToolMissing, std::nullopt});
    };
    const auto missing = CommandLineToolInstaller(e).installCommandLineTool();
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->message(), "The bundled Sorvane CLI could not be found.");
    EXPECT_TRUE(scriptFolderEmpty());

    e = environment();
    e.spawn = [](const std::vector<std::string>&, std::string& error) {
        // The text set here has to reach the user at the end of the error's message.
        error = "Failed to execute child process";
        return false;
    };
    const auto unstarted = CommandLineToolInstaller(e).installCommandLineTool();
    ASSERT_TRUE(unstarted.has_value());
    EXPECT_EQ(unstarted->message(), "Running the installer in a terminal failed: Failed to execute child process");
    EXPECT_TRUE(scriptFolderEmpty());

    e = environment();
    // The parent does not exist and is not created on demand, so writing the script fails.
    e.scriptParent = dir / "no" / "such" / "folder";
    const auto unwritable = CommandLineToolInstaller(e).installCommandLineTool();
    ASSERT_TRUE(unwritable.has_value());
    EXPECT_EQ(unwritable->kind, CommandLineToolInstallError::Kind::installerScriptWriteFailed);
    EXPECT_TRUE(unwritable->message().starts_with("Failed to write CLI installer script: "));
}

}  // namespace
}  // namespace sorvane::app
