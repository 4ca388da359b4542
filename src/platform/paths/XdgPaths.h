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

/// The application's own folder below a base ("sorvane"), optionally a
/// subfolder of it: created with mode 0700 (each missing level), returned
/// absolute. Nothing when it cannot be created.
std::optional<std::filesystem::path> ensurePrivateDirectory(const std::filesystem::path& path);
std::optional<std::filesystem::path> appConfigDirectory(std::string_view subfolder = {});
std::optional<std::filesystem::path> appCacheDirectory(std::string_view subfolder = {});
std::optional<std::filesystem::path> appDataDirectory(std::string_view subfolder = {});
std::optional<std::filesystem::path> appStateDirectory(std::string_view subfolder = {});

}  // namespace sorvane::platform
