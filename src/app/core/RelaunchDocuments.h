#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::app {

/// What an open document contributes to a relaunch: its file, or else the
/// project folder shown by the first of its windows that shows one.
struct RelaunchDocument {
    std::optional<std::filesystem::path> fileURL;
    std::optional<std::filesystem::path> projectFolder;

    bool operator==(const RelaunchDocument&) const = default;
};

/// "velmora://file" followed by the folder's percent-encoded absolute path
/// ("/home/a/my notes" → "velmora://file/home/a/my%20notes"); nothing for a
/// path that is not absolute.
std::optional<std::string> projectFolderURLString(const std::filesystem::path& folder);

/// The arguments that reopen `documents`, in their order: a file's absolute
/// path, else the project folder's URL string; a document with neither adds
/// nothing. No argument begins with "-", so none reads as an option.
std::vector<std::string> documentsToReopen(const std::vector<RelaunchDocument>& documents);

}  // namespace sorvane::app
