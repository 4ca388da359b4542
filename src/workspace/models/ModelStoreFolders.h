#pragma once

#include "workspace/models/LocalModelDescriptor.h"
#include "workspace/models/TransferProgress.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace sorvane::workspace {

/// "owner--name@revision": the folder name of a model in the store.
std::string modelFolderName(const LocalModelDescriptor& descriptor);

/// Bytes of a model on disk, split as the store derives its state from them.
struct ModelBytesOnDisk {
    std::int64_t installed = 0;  // catalog files in the installed folder, whatever their size
    std::int64_t partial = 0;    // every entry directly inside the partial folder
    std::int64_t total() const { return installed + partial; }
};

/// Where the store keeps its models: root/"zrt-models" (installed) and
/// root/"zrt-partials" (part files), and an optional read-only seed folder
/// laid out like the model hub's local cache.
class ModelStoreFolders {
public:
    explicit ModelStoreFolders(std::filesystem::path root, std::optional<std::filesystem::path> seedRoot = std::nullopt)
        : root_(std::move(root)), seedRoot_(std::move(seedRoot)) {}

    const std::filesystem::path& root() const { return root_; }
    const std::optional<std::filesystem::path>& seedRoot() const { return seedRoot_; }

    std::filesystem::path installedModelsFolder() const { return root_ / "zrt-models"; }
    std::filesystem::path partialDownloadsFolder() const { return root_ / "zrt-partials"; }
    std::filesystem::path installedFolder(const LocalModelDescriptor& descriptor) const;
    std::filesystem::path partialFolder(const LocalModelDescriptor& descriptor) const;
    std::filesystem::path installedFile(const LocalModelDescriptor& descriptor, const LocalModelFile& file) const;
    std::filesystem::path partFile(const LocalModelDescriptor& descriptor, const LocalModelFile& file) const;

    /// The installed folder exists and every catalog file in it has its exact
    /// size (digests are not computed).
    bool isCompleteOnDisk(const LocalModelDescriptor& descriptor) const;
    ModelBytesOnDisk bytesOnDisk(const LocalModelDescriptor& descriptor) const;

    /// The real file behind a usable seed copy of `file`, or nothing: the name
    /// and repository must be plain, the resolved candidate must lie inside the
    /// resolved seed folder and have the catalog size.
    std::optional<std::filesystem::path> seedFile(const LocalModelFile& file, const LocalModelDescriptor& descriptor) const;

private:
    std::filesystem::path root_;
    std::optional<std::filesystem::path> seedRoot_;
};

/// The store's root in the user's data folder ("LocalModels"), created
/// private (0700); nothing when it cannot be created.
std::optional<std::filesystem::path> defaultModelStoreRoot();

/// Places a seed file as a part file: replaces whatever is at `partPath` with
/// a hard link to `seedPath`, or a copy when no link can be made (another
/// file system). Runs on the worker pool; throws filesystem_error. A pause or
/// cancel asked of `stop` ends a copy between two pieces with
/// operation_aborted, leaving the bytes copied so far.
asio::awaitable<void> copySeedFile(std::filesystem::path seedPath, std::filesystem::path partPath,
                                   std::shared_ptr<TransferStopSignal> stop = nullptr);

/// Removes `target` with everything in it, but only when its resolved path
/// lies strictly inside the resolved `managedFolder`; otherwise throws
/// ModelStoreError::outsideManagedDirectory with `target` as given. A
/// missing target is no error; a failed removal throws filesystem_error.
void removeManagedItem(const std::filesystem::path& target, const std::filesystem::path& managedFolder);

}  // namespace sorvane::workspace
