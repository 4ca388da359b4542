/*
 * Builds the arguments for a relaunch: files become absolute paths, project folders become escaped
 * URL strings. Entries that cannot be expressed are skipped without an error.
 */
#include "app/core/RelaunchDocuments.h"

#include <glib.h>

#include <memory>
#include <system_error>

namespace sorvane::app {

std::optional<std::string> projectFolderURLString(const std::filesystem::path& folder) {
    if (!folder.is_absolute()) return std::nullopt;
    // GLib allocates the escaped string, so it must be released with g_free. FALSE has non-ASCII
    // bytes escaped too: "é" in UTF-8 becomes "%C3%A9".
    std::unique_ptr<char, decltype(&g_free)> escaped(
        g_uri_escape_string(folder.c_str(), G_URI_RESERVED_CHARS_ALLOWED_IN_PATH, FALSE), &g_free);
    if (!escaped) return std::nullopt;
    return std::string("velmora://file") + escaped.get();
}

std::vector<std::string> documentsToReopen(const std::vector<RelaunchDocument>& documents) {
    std::vector<std::string> arguments;
    for (const RelaunchDocument& document : documents) {
        // A document with a file never falls back to its project folder, even when the path cannot
        // be made absolute.
        if (document.fileURL) {
            std::error_code error;
            const auto path = std::filesystem::absolute(*document.fileURL, error);
            if (!error && !path.empty()) arguments.push_back(path.string());
        } else if (document.projectFolder) {
            if (auto url = projectFolderURLString(*document.projectFolder)) arguments.push_back(std::move(*url));
        }
    }
    return arguments;
}

}  // namespace sorvane::app
