#include "platform/files/FileReading.h"
#include "platform/files/BeneathOpen.h"
#include "platform/files/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane::platform {

namespace {

// Reads all of `fd`, which was opened non-blocking, when it is a regular file.
FileResult<std::string> readOpenFile(const UniqueFd& fd, const std::filesystem::path& path, std::uint64_t limit) {
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return fileErrorFromErrno(errno, "read", path);
    if (S_ISDIR(info.st_mode)) return fileErrorFromErrno(EISDIR, "read", path);
    if (!S_ISREG(info.st_mode)) return fileError(FileErrorKind::notARegularFile, "read", path);
    if (info.st_size > 0 && static_cast<std::uint64_t>(info.st_size) > limit)
        return fileError(FileErrorKind::tooLarge, "read", path);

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
        if (contents.size() + static_cast<std::size_t>(count) > limit)
            return fileError(FileErrorKind::tooLarge, "read", path);
        contents.append(buffer, static_cast<std::size_t>(count));
    }
    return contents;
}

}  // namespace

FileResult<std::string> readWholeFile(const std::filesystem::path& path, std::uint64_t limit) {
    // Non-blocking: opening a FIFO for reading would otherwise wait for a
    // writer for good. Regular files ignore the flag.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid()) return fileErrorFromErrno(errno, "read", path);
    return readOpenFile(fd, path, limit);
}

FileResult<std::string> readWholeFileBeneath(int folder, const std::filesystem::path& relative, std::uint64_t limit) {
    UniqueFd fd = openFileBeneath(folder, relative);
    if (!fd.valid()) return fileErrorFromErrno(errno, "read", relative);
    return readOpenFile(fd, relative, limit);
}

}  // namespace sorvane::platform
