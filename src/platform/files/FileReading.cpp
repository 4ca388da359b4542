#include "platform/files/FileReading.h"
#include "platform/files/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane::platform {

FileResult<std::string> readWholeFile(const std::filesystem::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) return fileErrorFromErrno(errno, "read", path);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return fileErrorFromErrno(errno, "read", path);
    if (S_ISDIR(info.st_mode)) return fileErrorFromErrno(EISDIR, "read", path);

    std::string contents;
    // The size is only a hint: files in /proc report 0, and the file may grow.
    contents.reserve(info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : 4096);
    char buffer[65536];
    for (;;) {
        ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            return fileErrorFromErrno(errno, "read", path);
        }
        if (count == 0) break;
        contents.append(buffer, static_cast<std::size_t>(count));
    }
    return contents;
}

}  // namespace sorvane::platform
