/*
 * Makes two kinds of storage key: one per library, delegated to libraryStorageKey, and one that
 * marks a copy of an existing key with a time stamp.
 */
#include "workspace/state/detail/WorkspaceLibraryKeys.h"

#include "workspace/state/detail/LibraryStorageKey.h"

#include <glib.h>

#include <ctime>
#include <memory>

namespace sorvane::workspace::detail {

std::string libraryKey(const std::string& prefix, const std::string& rootPath)
{
    return libraryStorageKey(prefix, rootPath);
}

std::string corruptCopyKey(const std::string& key, std::chrono::system_clock::time_point now)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    // Two calls for one key within the same second give the same result.
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    return key + ".corrupt-" + stamp;
}

}  // namespace sorvane::workspace::detail
