#include "platform/files/FileReading.h"
#include "platform/files/BeneathOpen.h"
#include "platform/files/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane::platform {

namespace {

// What to do with a file longer than the limit.
enum class PastLimit { refuse, cut };

// Reads `fd`, which was opened non-blocking, when it is a regular file.
FileResult<std::string> readOpenFile(const UniqueFd& fd, const std::filesystem::path& path, std::uint64_t limit,
                                     PastLimit pastLimit = PastLimit::refuse) {
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return fileErrorFromErrno(errno, "read", path);
    if (S_ISDIR(info.st_mode)) return fileErrorFromErrno(EISDIR, "read", path);
    if (!S_ISREG(info.st_mode)) return fileError(FileErrorKind::notARegularFile, "read", path);
    if (pastLimit == PastLimit::refuse && info.st_size > 0 && static_cast<std::uint64_t>(info.st_size) > limit)
        return fileError(FileErrorKind::tooLarge, "read", path);

    std::string contents;
    // The size is only a hint: files in /proc report 0, and the file may grow.
    const std::uint64_t expected = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) + 1 : 4096;
    contents.reserve(static_cast<std::size_t>(std::min(expected, limit)));
    char buffer[65536];
    for (;;) {
        std::size_t wanted = sizeof buffer;
        if (pastLimit == PastLimit::cut) {
            if (contents.size() >= limit) break;
            wanted = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, limit - contents.size()));
        }
        ssize_t count = ::read(fd.get(), buffer, wanted);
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

// Non-blocking: opening a FIFO for reading would otherwise wait for a writer
// for good. Regular files ignore the flag.
int openForReading(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

}  // namespace

FileResult<std::string> readWholeFile(const std::filesystem::path& path, std::uint64_t limit) {
    UniqueFd fd(openForReading(path));
    if (!fd.valid()) return fileErrorFromErrno(errno, "read", path);
    return readOpenFile(fd, path, limit);
}

FileResult<std::string> readFilePrefix(const std::filesystem::path& path, std::uint64_t limit) {
    UniqueFd fd(openForReading(path));
    if (!fd.valid()) return fileErrorFromErrno(errno, "read", path);
    return readOpenFile(fd, path, limit, PastLimit::cut);
}

FileResult<std::string> readWholeFileBeneath(int folder, const std::filesystem::path& relative, std::uint64_t limit) {
    UniqueFd fd = openFileBeneath(folder, relative);
    if (!fd.valid()) return fileErrorFromErrno(errno, "read", relative);
    return readOpenFile(fd, relative, limit);
}

}  // namespace sorvane::platform
