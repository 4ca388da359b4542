#include "platform/files/AtomicFile.h"
#include "platform/files/UniqueFd.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane::platform {
namespace {

std::filesystem::path folderOf(const std::filesystem::path& target) {
    auto parent = target.parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

// The temporary file of one write: removed again unless it was moved into
// place.
class TemporaryFile {
public:
    ~TemporaryFile() {
        fd_.reset();
        if (!name_.empty() && !published_) ::unlink(name_.c_str());
    }

    // Creates, fills, chmods and syncs the temporary file beside `target`.
    FileStatus write(const std::filesystem::path& target, std::string_view bytes, mode_t mode) {
        std::string name = temporaryPathBeside(target, ".tmp-XXXXXX").string();
        int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) return fileErrorFromErrno(errno, "write", target);
        fd_.reset(fd);
        name_ = name;
        if (!writeAll(fd, bytes) || ::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)
            return fileErrorFromErrno(errno, "write", target);
        // A failing close can report a delayed write error (NFS).
        if (::close(fd_.release()) != 0) return fileErrorFromErrno(errno, "write", target);
        return {};
    }

    const std::string& name() const { return name_; }
    void markPublished() { published_ = true; }

private:
    UniqueFd fd_;
    std::string name_;
    bool published_ = false;
};

// The rename is durable only once the folder entry is on disk too. A folder
// that cannot be synced (some file systems refuse) does not undo the write.
void syncFolder(const std::filesystem::path& target) {
    UniqueFd folder(::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.valid()) ::fsync(folder.get());
}

int renameWithoutReplacing(const char* from, const char* to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // File systems without RENAME_NOREPLACE: link() refuses an existing name
    // just as atomically; the old name is dropped afterwards.
    if (::link(from, to) != 0) return errno;
    ::unlink(from);
    return 0;
}

}  // namespace

std::filesystem::path writeTargetOf(const std::filesystem::path& target) {
    // A symbolic link keeps pointing at the file we replace, as editors do; a
    // dangling one is replaced by the file itself.
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return target;
    char resolved[PATH_MAX];
    if (::realpath(target.c_str(), resolved)) return resolved;
    return target;
}

std::filesystem::path temporaryPathBeside(const std::filesystem::path& target, std::string_view suffix) {
    // The target's own name, so that a stray one is recognised, shortened
    // where it would pass the longest name the folder takes (a target of
    // that length must still be writable).
    std::string base = target.filename().string();
    long longest = ::pathconf(folderOf(target).c_str(), _PC_NAME_MAX);
    if (longest <= 0) longest = NAME_MAX;
    const std::size_t room = static_cast<std::size_t>(longest) > suffix.size() + 2
                                 ? static_cast<std::size_t>(longest) - suffix.size() - 1
                                 : 1;
    if (base.size() > room) {
        // Cut before a character, not inside one, so the name stays UTF-8.
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
        base.resize(cut);
    }
    return folderOf(target) / ("." + base + std::string(suffix));
}

FileStatus writeFileAtomically(const std::filesystem::path& requested, std::string_view bytes, mode_t newFileMode) {
    const auto target = writeTargetOf(requested);
    mode_t mode = newFileMode;
    if (struct stat info {}; ::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) mode = info.st_mode & 07777;

    TemporaryFile temporary;
    if (auto written = temporary.write(target, bytes, mode); !written) return written;
    if (::rename(temporary.name().c_str(), target.c_str()) != 0) return fileErrorFromErrno(errno, "write", requested);
    temporary.markPublished();
    syncFolder(target);
    return {};
}

FileStatus writeNewFile(const std::filesystem::path& target, std::string_view bytes, mode_t mode) {
    TemporaryFile temporary;
    if (auto written = temporary.write(target, bytes, mode); !written) return written;
    if (int error = renameWithoutReplacing(temporary.name().c_str(), target.c_str()); error != 0)
        return fileErrorFromErrno(error, "create", target);
    temporary.markPublished();
    syncFolder(target);
    return {};
}

FileStatus renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (int error = renameWithoutReplacing(from.c_str(), to.c_str()); error != 0)
        return fileErrorFromErrno(error, "rename", from);
    return {};
}

}  // namespace sorvane::platform
