/*
 * Maps a regular file for reading and holds the mapping until destruction, turning a failure to
 * open, inspect or map it into an EngineError.
 */
#include "workspace/models/engine/MappedFile.h"

#include "workspace/models/engine/EngineError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane::workspace::engine {

namespace {

// Takes the error number as an argument because closing the descriptor before the call may
// overwrite errno.
[[noreturn]] void fail(const std::filesystem::path& path, int error) {
    throw EngineError(EngineErrorCode::FileUnreadable, path.filename().string() + ": " + std::strerror(error));
}

}  // namespace

MappedFile::MappedFile(const std::filesystem::path& path) : path_(path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fail(path, errno);
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        fail(path, error);
    }
    // A directory can be opened read-only without error, so it is turned away here.
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        fail(path, EINVAL);
    }
    size_ = std::size_t(info.st_size);
    // mmap refuses a length of 0, so an empty file keeps a null data_ and bytes() is empty.
    if (size_ > 0) {
        // The mapping outlives the descriptor, which is closed below.
        void* mapped = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped == MAP_FAILED) {
            const int error = errno;
            ::close(fd);
            fail(path, error);
        }
        data_ = static_cast<const std::byte*>(mapped);
    }
    ::close(fd);
}

MappedFile::~MappedFile() {
    if (data_ != nullptr) {
        ::munmap(const_cast<std::byte*>(data_), size_);
    }
}

}  // namespace sorvane::workspace::engine
