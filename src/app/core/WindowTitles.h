#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::app {

/// The titles that tell document windows apart in a window list. A window
/// whose file name no other window shares is titled with the file name; one
/// of several windows showing the same file name adds, in parentheses, as
/// many of its file's last folder names (joined by "/") as it takes to differ
/// from every other file of that name: "README.md (a)", "README.md (x/docs)".
/// A file directly in the root folder gets empty parentheses, and windows
/// showing the same file carry their folder too. Names compare exactly (case
/// matters). `fileURLs` holds each window's shown file, or nothing for a
/// window without one; the result is in the same order, with nothing where
/// a window keeps the title it has. Titles are UTF-8: a byte of a name that
/// is not is shown as U+FFFD.
std::vector<std::optional<std::string>> documentWindowTitles(
    const std::vector<std::optional<std::filesystem::path>>& fileURLs);

/// The title of a window showing `url` (a file or a folder): its last name,
/// as UTF-8, a byte that is not shown as U+FFFD.
std::string windowTitleOf(const std::filesystem::path& url);

}  // namespace sorvane::app
