#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::glimpsa::host {

/// What a plug-in's key file (glimpsa.plugin) says about it.
struct PluginDescription {
    std::string id;
    std::filesystem::path library;
    unsigned abiVersion = 0;
    std::vector<std::string> mimeTypes;
    std::string appGroup;
    bool operator==(const PluginDescription&) const = default;
};

/// Reads a key file; the library is named relative to the key file's
/// folder and must be a plain file name. A file that cannot be read, or
/// lacks Id, Library or MimeType, gives nothing and a message in `error`.
std::optional<PluginDescription> readPluginDescription(const std::filesystem::path& keyFile, std::string& error);

/// The plug-in folders: the entries of GLIMPSA_PLUGIN_PATH (colon-separated)
/// when it is set, else lib/sorvane/glimpsa beside the host's own folder
/// (the build tree's layout), then the installed plug-in folder.
std::vector<std::filesystem::path> pluginFolders();

/// The first plug-in in `folders` whose MIME types take the content type of
/// `file`; nothing and a message in `error` when none does.
std::optional<PluginDescription> pluginForFile(const std::filesystem::path& file,
                                               const std::vector<std::filesystem::path>& folders, std::string& error);

}  // namespace sorvane::glimpsa::host
