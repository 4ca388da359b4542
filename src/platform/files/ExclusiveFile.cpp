#include "platform/files/ExclusiveFile.h"

#include <cerrno>
#include <fcntl.h>

namespace sorvane::platform {

FileResult<UniqueFd> createFileExclusively(const std::filesystem::path& path, mode_t mode) {
    // O_EXCL also refuses a symbolic link, dangling or not, at the final name.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return fileErrorFromErrno(errno, "create", path);
    return UniqueFd(fd);
}

}  // namespace sorvane::platform
