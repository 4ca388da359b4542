/*
 * Installs the command-line tool by writing a shell script into a fresh private folder and
 * starting it as a separate process. The bundled tool is located first, then the script is
 * written, and the choice of install directory decides whether it runs quietly or inside a
 * terminal emulator. Each step hands back either its result or an error, and the first error ends
 * the install. Access to the process environment, the program search and spawning goes through a
 * set of replaceable functions, which processEnvironment() fills with the real ones.
 */
#include "app/launch/CommandLineToolInstaller.h"

#include "platform/files/ExclusiveFile.h"
#include "platform/log/Logger.h"
#include "platform/paths/ResourcePaths.h"
#include "platform/paths/XdgPaths.h"

#include <glib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane::app {

namespace {

const platform::Logger& installerLog() {
    static const platform::Logger logger{platform::appSubsystem(), "cli-installer"};
    return logger;
}

CommandLineToolInstallError writeFailed(std::string detail) {
    return {CommandLineToolInstallError::Kind::installerScriptWriteFailed, std::move(detail)};
}

// Clears up after a failure. The folder is removed without recursion, so it goes only once it is
// empty, which is why the script goes first; errors are ignored so that the original failure is
// the one reported.
void removeScript(const std::filesystem::path& script) {
    std::error_code ignored;
    std::filesystem::remove(script, ignored);
    std::filesystem::remove(script.parent_path(), ignored);
}

// The shell's -d/-w/-x tests, applied to the folder or, when it does not
// exist yet, to its parent.
bool canInstallWithoutSudo(const std::filesystem::path& folder) {
    auto usable = [](const std::string& path) {
        struct stat info{};
        return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && ::access(path.c_str(), W_OK | X_OK) == 0;
    };
    const std::string text = folder.string();
    struct stat info{};
    // An existing folder is judged by its own permissions alone. Otherwise the text before the
    // last slash is tested: "/opt/bin" leads to "/opt", and a bare "bin" to the current directory.
    if (::stat(text.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return ::access(text.c_str(), W_OK | X_OK) == 0;
    const auto slash = text.rfind('/');
    return usable(slash == std::string::npos ? std::string(".") : text.substr(0, slash));
}

}  // namespace

std::variant<std::filesystem::path, CommandLineToolInstallError> commandLineToolResourceURL() {
    const auto tool = platform::resourcePath("bin/sorvane");
    std::error_code error;
    // The error code keeps a failed lookup from throwing; it counts as a missing tool, as does a
    // folder of that name.
    if (!std::filesystem::is_regular_file(tool, error)) {
        return CommandLineToolInstallError{CommandLineToolInstallError::Kind::bundledToolMissing, std::nullopt};
    }
    return tool;
}

std::variant<std::filesystem::path, CommandLineToolInstallError> writeCommandLineToolInstallerScript(
    const std::filesystem::path& toolPath, const std::filesystem::path& parent) {
    std::filesystem::path base = parent;
    if (base.empty()) {
        if (auto runtime = platform::runtimeDirectory()) {
            base = *runtime;
        } else {
            // A TMPDIR that is missing or not a folder is reported, not thrown.
            std::error_code error;
            base = std::filesystem::temp_directory_path(error);
            if (error) return writeFailed(error.message());
        }
    }

    std::string folderTemplate = (base / "sorvane-cli-XXXXXX").string();
    // mkdtemp replaces the six X characters inside the string itself and creates the folder for
    // the owner only, so the final path can be read from folderTemplate only after this call.
    if (!::mkdtemp(folderTemplate.data())) return writeFailed(std::strerror(errno));
    const std::filesystem::path folder(folderTemplate);

    std::unique_ptr<char, decltype(&g_free)> uuid(g_uuid_string_random(), &g_free);
    const auto script = folder / (std::string("install-sorvane-cli-") + uuid.get() + ".sh");
    auto created = platform::createFileExclusively(script, 0700);
    if (!created) {
        // The folder already exists at this point, so it has to be removed even though the script
        // could not be created.
        removeScript(script);
        return writeFailed(created.error().message);
    }
    const std::string text = commandLineToolInstallerScript(toolPath);
    const int fd = created.value().get();
    std::string_view rest = text;
    while (!rest.empty()) {
        // A write may take only part of the text, so the loop continues with what is left; an
        // interrupted call is simply repeated.
        const ssize_t written = ::write(fd, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // The reason is copied before the clean-up, whose own system calls may change errno.
            const std::string reason = std::strerror(errno);
            removeScript(script);
            return writeFailed(reason);
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    // The umask may have taken bits away; the owner must be able to run it.
    if (::fchmod(fd, 0700) != 0 || ::fsync(fd) != 0) {
        const std::string reason = std::strerror(errno);
        removeScript(script);
        return writeFailed(reason);
    }
    return script;
}

std::optional<std::vector<std::string>> terminalCommandLine(
    const std::vector<std::string>& command,
    const std::function<std::optional<std::filesystem::path>(const std::string&)>& findProgram) {
    struct Terminal {
        const char* program;
        const char* separator;
    };
    // Listed in order of preference: the first program found wins. Each has its own option for
    // "the rest is the command", so with only xterm present the result is its path, "-e", then the
    // command's words, still separate arguments.
    static constexpr Terminal terminals[] = {
        {"x-terminal-emulator", "-e"}, {"gnome-terminal", "--"}, {"konsole", "-e"},
        {"xfce4-terminal", "-x"},      {"xterm", "-e"},
    };
    for (const Terminal& terminal : terminals) {
        if (auto program = findProgram(terminal.program)) {
            std::vector<std::string> argv{program->string(), terminal.separator};
            argv.insert(argv.end(), command.begin(), command.end());
            return argv;
        }
    }
    return std::nullopt;
}

CommandLineToolInstaller::Environment CommandLineToolInstaller::processEnvironment() {
    Environment environment;
    environment.toolResource = [] { return commandLineToolResourceURL(); };
    const char* path = std::getenv("PATH");
    // getenv returns null for an unset variable, which a std::string must not be built from, so
    // unset and empty look the same from here on.
    environment.pathVariable = path ? path : "";
    const char* home = std::getenv("HOME");
    environment.home = home ? home : "";
    environment.writable = canInstallWithoutSudo;
    environment.findProgram = [](const std::string& name) -> std::optional<std::filesystem::path> {
        std::unique_ptr<char, decltype(&g_free)> found(g_find_program_in_path(name.c_str()), &g_free);
        if (!found) return std::nullopt;
        return std::filesystem::path(found.get());
    };
    environment.spawn = [](const std::vector<std::string>& argv, std::string& error) {
        std::vector<char*> arguments;
        // GLib wants a null-terminated array of non-const pointers. They point into the strings of
        // argv, which stay alive for the whole call.
        for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
        arguments.push_back(nullptr);
        GError* failure = nullptr;
        // Without G_SPAWN_DO_NOT_REAP_CHILD GLib reaps the child itself.
        const bool started = g_spawn_async(nullptr, arguments.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr,
                                           nullptr, &failure);
        if (!started) {
            error = failure ? failure->message : "";
            g_clear_error(&failure);
        }
        // True means that the program was launched; how it later exits is not seen here.
        return started;
    };
    return environment;
}

std::optional<CommandLineToolInstallError> CommandLineToolInstaller::installCommandLineTool() {
    // Logs an error on its way out, so each failing step below can return it in one statement.
    auto fail = [](CommandLineToolInstallError error) {
        installerLog().error("Failed to run Sorvane CLI installer in a terminal: {}", error.message());
        return error;
    };

    auto tool = environment_.toolResource();
    if (auto* error = std::get_if<CommandLineToolInstallError>(&tool)) return fail(*error);
    auto written = writeCommandLineToolInstallerScript(std::get<std::filesystem::path>(tool), environment_.scriptParent);
    if (auto* error = std::get_if<CommandLineToolInstallError>(&written)) return fail(*error);
    const auto script = std::get<std::filesystem::path>(written);

    const std::vector<std::string> command{"/bin/sh", script.string()};
    const auto choice =
        chooseCommandLineToolInstallDirectory(environment_.pathVariable, environment_.home, environment_.writable);
    // Only a password prompt needs a terminal; otherwise the script runs
    // quietly and its guide goes to our output.
    std::vector<std::string> argv = command;
    // Without a choice of directory the script also runs quietly, with no terminal.
    if (choice && choice->needsSudo) {
        // A terminal window closes when its command ends: keep it open until
        // the user has read the guide or the error.
        const std::vector<std::string> held{
            "/bin/sh", "-c",
            "/bin/sh \"$1\"; status=$?; printf '\\n%s' 'Press Enter to close this window.'; read -r _; exit \"$status\"",
            "sorvane-cli-installer", script.string()};
        // In the held command the word after the -c text becomes $0 and the script's path $1, so a
        // path with spaces needs no quoting of its own. The script's exit status is saved first
        // because printf and read would overwrite it.
        auto inTerminal = terminalCommandLine(held, environment_.findProgram);
        if (!inTerminal) {
            removeScript(script);
            return fail({CommandLineToolInstallError::Kind::terminalAutomationFailed,
                         std::string("no terminal emulator found")});
        }
        argv = std::move(*inTerminal);
    }
    std::string reason;
    if (!environment_.spawn(argv, reason)) {
        // Nothing was started that could still need the script.
        removeScript(script);
        return fail({CommandLineToolInstallError::Kind::terminalAutomationFailed, reason});
    }
    // Success means only that the process started. The script stays on disk, since the child may
    // not have read it yet.
    return std::nullopt;
}

}  // namespace sorvane::app
