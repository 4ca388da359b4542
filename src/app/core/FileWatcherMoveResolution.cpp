/*
 * Settles where a watched file went by probing the disk. The watched path is tested first, so it
 * wins even when the old file lives on under another name.
 */
#include "app/core/FileWatcherMoveResolution.h"

#include "app/core/FileUrls.h"

#include <system_error>

namespace sorvane::app {

namespace {
bool fileExists(const std::filesystem::path& path) {
    std::error_code error;
    // The error_code overload does not throw, so a path that cannot be examined counts as missing.
    return std::filesystem::exists(path, error);
}
}  // namespace

FileWatcherMoveResolution resolveFileWatcherMove(const std::filesystem::path& url,
                                                 const std::optional<std::filesystem::path>& currentPath) {
    if (fileExists(url)) return FileWatcherMoveResolution::reloadOriginal();
    if (!currentPath || currentPath->empty()) return FileWatcherMoveResolution::unavailable();
    // The watched path was just found missing, so a descriptor path equal to it is no rename to
    // follow.
    if (standardizedFileURL(*currentPath) == standardizedFileURL(url)) return FileWatcherMoveResolution::unavailable();
    if (fileExists(*currentPath)) return FileWatcherMoveResolution::followRename(*currentPath);
    return FileWatcherMoveResolution::unavailable();
}

}  // namespace sorvane::app
