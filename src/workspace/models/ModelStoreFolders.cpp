/*
 * Maps a model descriptor to its folders and files in the store, measures what is on disk, and
 * finds, places and removes files there. Installed and partial paths share one folder name, so
 * both sides of a model are found from the same descriptor. A seed goes through two steps:
 * seedFile() checks a candidate and returns its resolved path, then copySeedFile() puts it at the
 * part path. Removal compares resolved paths before it deletes.
 */
#include "workspace/models/ModelStoreFolders.h"

#include "platform/concurrency/RunOn.h"
#include "platform/concurrency/ThreadPool.h"
#include "platform/paths/XdgPaths.h"
#include "workspace/models/LocalModelCatalog.h"
#include "workspace/models/ModelFiles.h"
#include "workspace/models/ModelStoreError.h"

#include <asio/error.hpp>

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace sorvane::workspace {

namespace {

namespace fs = std::filesystem;

// Flattens a repository into a single path component: "owner/name" becomes "owner--name". Both the
// store's folder names and the seed lookup depend on this form.
std::string dashed(const std::string& repository) {
    std::string name;
    for (char c : repository) {
        if (c == '/') {
            name += "--";
        } else {
            name += c;
        }
    }
    return name;
}

// Compares text only, so both paths must already be resolved. The folder itself does not count as
// inside: "/a/b" does not begin with "/a/b/".
bool startsWithFolder(const fs::path& path, const fs::path& folder) {
    const std::string prefix = folder.string() + "/";
    return path.string().rfind(prefix, 0) == 0;
}

[[noreturn]] void throwFileError(const char* what, const fs::path& path, int error) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// Closes the descriptor on every way out of the copy, including the throws.
struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// Copies in pieces so that a pause or cancel is seen while a large file is
// still on its way.
void copyUnlessStopped(const fs::path& seedPath, const fs::path& partPath, const std::shared_ptr<TransferStopSignal>& stop) {
    FileDescriptor from{::open(seedPath.c_str(), O_RDONLY | O_CLOEXEC)};
    if (from.fd < 0) throwFileError("copy seed", seedPath, errno);
    // O_TRUNC drops older content, O_NOFOLLOW refuses a symbolic link at the part path, and 0600
    // keeps a newly created file private to the user.
    FileDescriptor to{::open(partPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600)};
    if (to.fd < 0) throwFileError("copy seed", partPath, errno);
    // 1 << 20 bytes is 1 MiB, the most that is copied between two looks at the stop signal.
    std::vector<char> buffer(1 << 20);
    for (;;) {
        if (stop && stop->intent() != TransferStopSignal::Intent::none) {
            throw std::system_error(asio::error::make_error_code(asio::error::operation_aborted));
        }
        const ssize_t count = ::read(from.fd, buffer.data(), buffer.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            throwFileError("copy seed", seedPath, errno);
        }
        if (count == 0) return;
        // write() may take fewer bytes than offered, so the rest is offered again from `written`
        // on. An interrupted call is simply repeated.
        for (ssize_t written = 0; written < count;) {
            const ssize_t step = ::write(to.fd, buffer.data() + written, static_cast<std::size_t>(count - written));
            if (step < 0) {
                if (errno == EINTR) continue;
                throwFileError("copy seed", partPath, errno);
            }
            written += step;
        }
    }
}

void placeSeedFile(const fs::path& seedPath, const fs::path& partPath, const std::shared_ptr<TransferStopSignal>& stop) {
    createPrivateDirectories(partPath.parent_path());
    std::error_code ignored;
    // link() fails when the name is taken, so an old part has to go first. A part that was not
    // there is no error, hence the ignored code.
    fs::remove(partPath, ignored);
    // A hard link shares the seed's data and needs no copying, so the stop signal matters only for
    // the fallback below.
    if (::link(seedPath.c_str(), partPath.c_str()) == 0) return;
    copyUnlessStopped(seedPath, partPath, stop);
}

}  // namespace

std::string modelFolderName(const LocalModelDescriptor& descriptor) {
    return dashed(descriptor.repository) + "@" + descriptor.revision;
}

fs::path ModelStoreFolders::installedFolder(const LocalModelDescriptor& descriptor) const {
    return installedModelsFolder() / modelFolderName(descriptor);
}

fs::path ModelStoreFolders::partialFolder(const LocalModelDescriptor& descriptor) const {
    return partialDownloadsFolder() / modelFolderName(descriptor);
}

fs::path ModelStoreFolders::installedFile(const LocalModelDescriptor& descriptor, const LocalModelFile& file) const {
    return installedFolder(descriptor) / file.name;
}

fs::path ModelStoreFolders::partFile(const LocalModelDescriptor& descriptor, const LocalModelFile& file) const {
    return partialFolder(descriptor) / (file.name + ".part");
}

bool ModelStoreFolders::isCompleteOnDisk(const LocalModelDescriptor& descriptor) const {
    std::error_code error;
    if (!fs::is_directory(installedFolder(descriptor), error)) return false;
    for (const auto& file : descriptor.files) {
        // fileSize() yields an optional: a file without a size compares unequal to the catalog
        // size and makes the model incomplete.
        if (fileSize(installedFile(descriptor, file)) != file.sizeBytes) return false;
    }
    return true;
}

ModelBytesOnDisk ModelStoreFolders::bytesOnDisk(const LocalModelDescriptor& descriptor) const {
    ModelBytesOnDisk bytes;
    // A file without a size counts as 0, so a half-installed model still reports the bytes it has.
    for (const auto& file : descriptor.files) bytes.installed += fileSize(installedFile(descriptor, file)).value_or(0);
    std::error_code error;
    fs::directory_iterator entries(partialFolder(descriptor), error);
    // A partial folder that cannot be opened, for instance because it does not exist yet, leaves
    // `partial` at 0.
    if (error) return bytes;
    for (const auto& entry : entries) bytes.partial += fileSize(entry.path()).value_or(0);
    return bytes;
}

std::optional<fs::path> ModelStoreFolders::seedFile(const LocalModelFile& file, const LocalModelDescriptor& descriptor) const {
    // The name and repository become parts of the path below, so they are checked before any path
    // is built from them.
    if (!isPlainModelFileName(file.name)) return std::nullopt;
    if (!isTwoPieceRepository(descriptor.repository)) return std::nullopt;
    if (!seedRoot_) return std::nullopt;
    const fs::path candidate =
        *seedRoot_ / ("models--" + dashed(descriptor.repository)) / "snapshots" / descriptor.revision / file.name;
    std::error_code error;
    // Both sides are resolved, so symbolic links inside the seed folder are followed and the
    // comparison sees real locations. canonical() needs an existing path, which makes a missing
    // root or candidate end here as "no seed".
    const fs::path resolvedRoot = fs::canonical(*seedRoot_, error);
    if (error) return std::nullopt;
    const fs::path resolved = fs::canonical(candidate, error);
    if (error) return std::nullopt;
    // With the separator, a sibling folder such as "seed-other" is not inside "seed".
    if (!startsWithFolder(resolved, resolvedRoot)) return std::nullopt;
    if (fileSize(resolved) != file.sizeBytes) return std::nullopt;
    return resolved;
}

std::optional<fs::path> defaultModelStoreRoot() { return platform::appDataDirectory("LocalModels"); }

asio::awaitable<void> copySeedFile(fs::path seedPath, fs::path partPath, std::shared_ptr<TransferStopSignal> stop) {
    // Captures by value, so the job on the worker pool owns its paths and shares ownership of the
    // stop signal.
    auto place = [seedPath, partPath, stop] { placeSeedFile(seedPath, partPath, stop); };
    co_await concurrency::runOn(concurrency::workerExecutor(), std::move(place));
}

void removeManagedItem(const fs::path& target, const fs::path& managedFolder) {
    std::error_code error;
    // weakly_canonical() accepts a path whose end does not exist. A missing target is therefore
    // still checked against the managed folder, and one outside it throws instead of passing as
    // already removed.
    const fs::path resolvedTarget = fs::weakly_canonical(target, error);
    if (error) throw ModelStoreError::outsideManagedDirectory(target.string());
    const fs::path resolvedFolder = fs::weakly_canonical(managedFolder, error);
    if (error) throw ModelStoreError::outsideManagedDirectory(target.string());
    if (!startsWithFolder(resolvedTarget, resolvedFolder)) throw ModelStoreError::outsideManagedDirectory(target.string());
    if (!fs::exists(fs::symlink_status(target, error))) return;
    fs::remove_all(resolvedTarget);
}

}  // namespace sorvane::workspace
