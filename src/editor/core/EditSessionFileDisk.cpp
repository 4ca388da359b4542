#include "editor/core/EditSessionFileDisk.h"

#include "platform/files/AtomicFile.h"
#include "platform/files/FileCreationMask.h"
#include "platform/files/FileReading.h"
#include "platform/files/UniqueFd.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <system_error>
#include <unistd.h>

namespace sorvane::editor {
namespace {

// Whether the folder of `file` takes a new file; the probe is removed again.
bool folderTakesTemporaryFile(const std::filesystem::path& file) {
    std::error_code error;
    auto target = std::filesystem::canonical(file, error);
    if (error) target = file;
    auto folder = target.parent_path();
    if (folder.empty()) folder = ".";
    std::string name = (folder / ".sorvane-probe-XXXXXX").string();
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(name.c_str());
    return true;
}

}  // namespace

platform::FileResult<std::string> EditSessionFileDisk::read(const std::filesystem::path& file) {
    return platform::readWholeFile(file);
}

bool EditSessionFileDisk::exists(const std::filesystem::path& file) {
    std::error_code error;
    return std::filesystem::exists(file, error);
}

platform::FileStatus EditSessionFileDisk::write(const std::filesystem::path& file, std::string_view bytes) {
    // A new document (a first save, a recreated file) gets what files made by
    // editors get: 0666 less the user's umask.
    auto written = platform::writeFileAtomically(file, bytes, platform::usualNewFileMode());
    if (written || folderTakesTemporaryFile(file)) return written;
    return rewriteFileInPlace(file, bytes);
}

platform::FileStatus rewriteFileInPlace(const std::filesystem::path& file, std::string_view bytes) {
    platform::UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CLOEXEC));
    if (!fd.valid()) return platform::fileErrorFromErrno(errno, "write", file);
    // Room for a longer text is taken before any of the old one is
    // overwritten: a full disk then leaves the file as it was, not the new
    // text's start over the old text.
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) return platform::fileErrorFromErrno(errno, "write", file);
    const auto oldSize = static_cast<off_t>(status.st_size);
    const auto newSize = static_cast<off_t>(bytes.size());
    if (newSize > oldSize) {
        const int error = ::posix_fallocate(fd.get(), oldSize, newSize - oldSize);
        // A file system that cannot reserve room is written as before.
        if (error != 0 && error != EOPNOTSUPP && error != EINVAL && error != ENOSYS) {
            // Whatever was taken past the old end goes back; the text is untouched.
            [[maybe_unused]] const int truncated = ::ftruncate(fd.get(), oldSize);
            return platform::fileErrorFromErrno(error, "write", file);
        }
    }
    std::string_view rest = bytes;
    while (!rest.empty()) {
        ssize_t count = ::write(fd.get(), rest.data(), rest.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            return platform::fileErrorFromErrno(errno, "write", file);
        }
        rest.remove_prefix(static_cast<std::size_t>(count));
    }
    if (::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) != 0 || ::fsync(fd.get()) != 0)
        return platform::fileErrorFromErrno(errno, "write", file);
    if (::close(fd.release()) != 0) return platform::fileErrorFromErrno(errno, "write", file);
    return {};
}

}  // namespace sorvane::editor
