/*
 * Reads file sizes, creates private folders and flushes data to disk through POSIX calls; a failed
 * size read yields nothing, while the other two turn errno into a filesystem_error.
 */
#include "workspace/models/ModelFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sorvane::workspace {

namespace fs = std::filesystem;

std::optional<std::int64_t> fileSize(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return static_cast<std::int64_t>(info.st_size);
}

void createPrivateDirectories(const fs::path& folder) {
    std::vector<fs::path> missing;
    for (fs::path level = folder; !level.empty(); level = level.parent_path()) {
        std::error_code error;
        if (fs::is_directory(level, error)) break;
        missing.push_back(level);
        // The parent of `/` is `/` itself, so without this stop the walk could go on for ever.
        if (level == level.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // EEXIST passes because another process may have created the level meanwhile; the check
        // after the loop still rejects a plain file at `folder`.
        if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) {
            throw fs::filesystem_error("create folder", *it, std::error_code(errno, std::generic_category()));
        }
    }
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        throw fs::filesystem_error("create folder", folder, std::make_error_code(std::errc::not_a_directory));
    }
}

void syncToDisk(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw fs::filesystem_error("sync", path, std::error_code(errno, std::generic_category()));
    const int result = ::fsync(fd);
    // Saved first, since close may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (result != 0) throw fs::filesystem_error("sync", path, std::error_code(error, std::generic_category()));
}

}  // namespace sorvane::workspace
