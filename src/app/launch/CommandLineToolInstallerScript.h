#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane::app {

/// `text` between single quotes, each single quote inside written as '\'',
/// so that a POSIX shell reads it back unchanged.
std::string shellQuoted(std::string_view text);

/// The one-shot installer: a POSIX shell script that picks a folder on PATH,
/// refuses to replace commands it did not install, installs the tool at
/// `toolPath` as "velmora" with the relative aliases "xqv" and "sorvane",
/// prints a short guide and deletes itself and its private folder on exit.
std::string commandLineToolInstallerScript(const std::filesystem::path& toolPath);

/// Where the script will install, and whether that needs sudo.
struct CommandLineToolInstallChoice {
    std::filesystem::path directory;
    bool needsSudo = false;

    bool operator==(const CommandLineToolInstallChoice&) const = default;
};

/// The script's folder choice, made here too so that the application knows
/// beforehand whether a terminal (for the password) is needed. In order:
/// $HOME/.local/bin or $HOME/bin when on PATH and writable; /usr/local/bin
/// when on PATH (sudo when not writable); the first
/// writable PATH entry that is not a system folder; else $HOME/.local/bin
/// (created, not yet on PATH). Nothing when HOME is not absolute and no rule
/// matched. `writable` stands for the -w and -x tests.
std::optional<CommandLineToolInstallChoice> chooseCommandLineToolInstallDirectory(
    std::string_view pathVariable, std::string_view home,
    const std::function<bool(const std::filesystem::path&)>& writable);

}  // namespace sorvane::app
