#pragma once

#include "app/launch/CommandLineToolInstallError.h"
#include "app/launch/CommandLineToolInstallerScript.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace sorvane::app {

/// The resource that is installed: a small launcher script ("bin/sorvane"
/// in the resource folder) that starts the installed program.
std::variant<std::filesystem::path, CommandLineToolInstallError> commandLineToolResourceURL();

/// Writes the installer for `toolPath` as "install-sorvane-cli-<UUID>.sh",
/// mode 0700, alone in a new private folder (mkdtemp, 0700) under `parent`
/// (the runtime folder, else the temporary folder, when empty). The file is
/// created exclusively, so nothing else can have put it there.
std::variant<std::filesystem::path, CommandLineToolInstallError> writeCommandLineToolInstallerScript(
    const std::filesystem::path& toolPath, const std::filesystem::path& parent = {});

/// The command line that runs `command` in the first terminal emulator that
/// `findProgram` finds (x-terminal-emulator, gnome-terminal, konsole,
/// xfce4-terminal, xterm); nothing when there is none.
std::optional<std::vector<std::string>> terminalCommandLine(
    const std::vector<std::string>& command,
    const std::function<std::optional<std::filesystem::path>(const std::string&)>& findProgram);

/// Installs the command-line tool: writes the installer and runs it, in a
/// terminal when it needs the user's password, else directly (its guide goes
/// to standard output). Failures are logged only. Main thread; never waits
/// for the script.
class CommandLineToolInstaller {
public:
    /// What the installer takes from the process; tests put a sandbox here.
    struct Environment {
        std::function<std::variant<std::filesystem::path, CommandLineToolInstallError>()> toolResource;
        std::filesystem::path scriptParent;
        std::string pathVariable;
        std::string home;
        std::function<bool(const std::filesystem::path&)> writable;
        std::function<std::optional<std::filesystem::path>(const std::string&)> findProgram;
        /// Starts `argv` without waiting; false with `error` set when it
        /// could not be started.
        std::function<bool(const std::vector<std::string>& argv, std::string& error)> spawn;
    };

    /// The real process: PATH, HOME, access(2), g_find_program_in_path, g_spawn_async.
    static Environment processEnvironment();

    explicit CommandLineToolInstaller(Environment environment) : environment_(std::move(environment)) {}

    /// The whole operation; the error (also logged) when a step failed. A
    /// script that could not be started is removed again.
    std::optional<CommandLineToolInstallError> installCommandLineTool();

private:
    Environment environment_;
};

}  // namespace sorvane::app
