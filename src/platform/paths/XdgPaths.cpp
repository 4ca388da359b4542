/*
 * Works out the user's base folders from the environment and creates the application's private
 * folders below them. Each base comes from its XDG variable if that is absolute, else from a fixed
 * path below the home folder. The application folder functions add "sorvane" and an optional
 * subfolder, then create what is missing, so calling them touches the disk.
 */
#include "platform/paths/XdgPaths.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane::platform {
namespace {

std::optional<std::filesystem::path> absoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset.
    if (!value || !*value) return std::nullopt;
    std::filesystem::path path(value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

std::filesystem::path baseOr(const char* name, const char* fallbackBelowHome) {
    if (auto path = absoluteFromEnvironment(name)) return *path;
    return homeDirectory() / fallbackBelowHome;
}

std::optional<std::filesystem::path> appFolder(const std::filesystem::path& base, std::string_view subfolder) {
    auto path = base / "sorvane";
    // Appending an empty path would leave a trailing slash, so it is skipped.
    if (!subfolder.empty()) path /= subfolder;
    return ensurePrivateDirectory(path);
}

}  // namespace

std::filesystem::path homeDirectory() {
    if (auto home = absoluteFromEnvironment("HOME")) return *home;
    // Without a usable HOME, the user database entry for the real user id decides, and the root
    // folder is the final answer.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

std::filesystem::path configHome() { return baseOr("XDG_CONFIG_HOME", ".config"); }
std::filesystem::path cacheHome() { return baseOr("XDG_CACHE_HOME", ".cache"); }
std::filesystem::path dataHome() { return baseOr("XDG_DATA_HOME", ".local/share"); }
std::filesystem::path stateHome() { return baseOr("XDG_STATE_HOME", ".local/state"); }
std::optional<std::filesystem::path> runtimeDirectory() { return absoluteFromEnvironment("XDG_RUNTIME_DIR"); }

void dropRelativeBaseDirectoryVariables() {
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
        const char* value = std::getenv(name);
        if (value && *value && !std::filesystem::path(value).is_absolute()) ::unsetenv(name);
    }
}

std::optional<std::filesystem::path> ensurePrivateDirectory(const std::filesystem::path& path) {
    if (path.empty() || !path.is_absolute()) return std::nullopt;
    std::filesystem::path current;
    // For /home/u/.config the loop tries /, /home, /home/u and /home/u/.config in turn. Levels
    // that exist answer EEXIST and keep their present mode; 0700 applies to new ones, less the
    // umask.
    for (const auto& part : path) {
        current /= part;
        if (::mkdir(current.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    }
    struct stat info {};
    // EEXIST is also what a plain file of that name gives, so the end result must prove to be a
    // folder.
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
    return path;
}

std::optional<std::filesystem::path> appConfigDirectory(std::string_view subfolder) { return appFolder(configHome(), subfolder); }
std::optional<std::filesystem::path> appCacheDirectory(std::string_view subfolder) { return appFolder(cacheHome(), subfolder); }
std::optional<std::filesystem::path> appDataDirectory(std::string_view subfolder) { return appFolder(dataHome(), subfolder); }
std::optional<std::filesystem::path> appStateDirectory(std::string_view subfolder) { return appFolder(stateHome(), subfolder); }

}  // namespace sorvane::platform
