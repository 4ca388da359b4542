#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace sorvane::platform {

/// The XDG base folders of the current user, with the standard fall-backs
/// ($HOME/.config, .cache, .local/share, .local/state). A relative value in an
/// XDG variable is ignored, as the base-directory specification requires.
/// None of these create anything.
std::filesystem::path homeDirectory();
std::filesystem::path configHome();
std::filesystem::path cacheHome();
std::filesystem::path dataHome();
std::filesystem::path stateHome();
/// $XDG_RUNTIME_DIR when set to an absolute path; nothing otherwise.
std::optional<std::filesystem::path> runtimeDirectory();

/// Takes out of the process environment each of XDG_CONFIG_HOME,
/// XDG_CACHE_HOME, XDG_DATA_HOME, XDG_STATE_HOME and XDG_RUNTIME_DIR whose
/// value is relative. GLib, and through it the toolkit and the web engine,
/// take those values as they are, which would put their files below the
/// current folder while ours go below the home folder. Call at start, before
/// any thread runs.
void dropRelativeBaseDirectoryVariables();

/// The application's own folder below a base ("sorvane"), optionally a
/// subfolder of it: created with mode 0700 (each missing level), returned
/// absolute. Nothing when it cannot be created.
std::optional<std::filesystem::path> ensurePrivateDirectory(const std::filesystem::path& path);
std::optional<std::filesystem::path> appConfigDirectory(std::string_view subfolder = {});
std::optional<std::filesystem::path> appCacheDirectory(std::string_view subfolder = {});
std::optional<std::filesystem::path> appDataDirectory(std::string_view subfolder = {});
std::optional<std::filesystem::path> appStateDirectory(std::string_view subfolder = {});

}  // namespace sorvane::platform
