#pragma once

#include "platform/concurrency/MainLoop.h"
#include "workspace/models/LocalModelDescriptor.h"
#include "workspace/models/LocalModelState.h"
#include "workspace/models/ModelFileDigest.h"
#include "workspace/models/ModelStoreFolders.h"
#include "workspace/models/TransferProgress.h"

#include <asio/awaitable.hpp>
#include <sigc++/signal.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace sorvane::workspace {

/// The installed folder of a complete model and the epoch a runtime's loader
/// compares to decide whether to load it again.
struct InstalledModelDirectory {
    std::filesystem::path folder;
    std::int64_t epoch = 0;
    bool operator==(const InstalledModelDirectory&) const = default;
};

/// Installs, pauses, cancels and deletes the local models of a catalog and
/// publishes one install state per role. Confined to the main loop: every
/// operation, install run and state change happens there; downloads, hashing
/// and seed copies run elsewhere and meet the store only through the stop
/// signal, the progress bridge and their results.
class ModelStore : public std::enable_shared_from_this<ModelStore> {
public:
    /// Reads the states from the disk at once.
    static std::shared_ptr<ModelStore> create(concurrency::MainLoop& main, std::filesystem::path root,
                                              std::optional<std::filesystem::path> seedRoot,
                                              std::vector<LocalModelDescriptor> descriptors);
    ~ModelStore();

    ModelStore(const ModelStore&) = delete;
    ModelStore& operator=(const ModelStore&) = delete;

    const std::map<LocalModelRole, LocalModelState>& states() const { return states_; }
    /// Emitted after every change of states().
    sigc::signal<void()>& statesChanged() { return statesChanged_; }

    const std::filesystem::path& root() const { return folders_.root(); }
    const std::optional<std::filesystem::path>& seedRoot() const { return folders_.seedRoot(); }
    const std::vector<LocalModelDescriptor>& descriptors() const { return descriptors_; }

    /// Recomputes every role's state from the disk: ready, paused or missing.
    void refreshStates();

    /// The installed folder and install epoch of a model complete on disk.
    std::optional<InstalledModelDirectory> modelDirectory(LocalModelRole role) const;

    /// Returns when the model is ready or a pause or cancel ended the install;
    /// a second call while one runs joins it. Throws ModelStoreError
    /// (unknownRole) or what made the install fail.
    asio::awaitable<void> install(LocalModelRole role);

    /// Asks the running install to stop and keep its partial data; returns at
    /// once. Throws ModelStoreError::notDownloading without one.
    void pauseInstall(LocalModelRole role);

    /// Stops the running install, waits for it and removes its partial data.
    asio::awaitable<void> cancelInstall(LocalModelRole role);

    /// Removes the installed and partial folders of a model that is neither
    /// downloading nor verifying.
    void deleteModel(LocalModelRole role);

private:
    struct InstallRun;
    struct ProgressWatch;

    ModelStore(concurrency::MainLoop& main, std::filesystem::path root, std::optional<std::filesystem::path> seedRoot,
               std::vector<LocalModelDescriptor> descriptors);

    const LocalModelDescriptor* descriptorFor(LocalModelRole role) const;
    void setState(LocalModelRole role, LocalModelState state);
    std::int64_t generationOf(LocalModelRole role) const;

    static asio::awaitable<void> runInstallTask(std::weak_ptr<ModelStore> weak, LocalModelDescriptor descriptor,
                                                std::shared_ptr<TransferStopSignal> stop, std::int64_t generation);
    asio::awaitable<void> performInstall(const LocalModelDescriptor& descriptor,
                                         std::shared_ptr<TransferStopSignal> stop, std::int64_t generation);
    /// Looks up the expected digest when it is not known yet (a pause or
    /// cancel ends the lookup), then verifies the part file into place.
    asio::awaitable<void> verifyIntoPlace(const LocalModelDescriptor& descriptor, const LocalModelFile& file,
                                          std::optional<ExpectedDigest>& expected,
                                          const std::shared_ptr<TransferStopSignal>& stop);
    /// Verifies a part file into place; a part whose digest does not match
    /// is removed and false is returned.
    asio::awaitable<bool> verifiedOrDiscarded(const LocalModelDescriptor& descriptor, const LocalModelFile& file,
                                              std::optional<ExpectedDigest>& expected,
                                              const std::shared_ptr<TransferStopSignal>& stop);
    asio::awaitable<void> downloadFile(const LocalModelDescriptor& descriptor, const LocalModelFile& file,
                                       std::int64_t completed, std::int64_t total,
                                       std::shared_ptr<TransferStopSignal> stop, std::int64_t generation);
    static asio::awaitable<void> observeProgress(std::weak_ptr<ModelStore> weak,
                                                 std::shared_ptr<TransferSnapshotStream> stream, LocalModelRole role,
                                                 std::int64_t generation, std::shared_ptr<ProgressWatch> watch);
    void recordInstallFailure(LocalModelRole role, const std::exception_ptr& error,
                              const std::shared_ptr<TransferStopSignal>& stop, std::int64_t generation);
    /// Removes a folder of the model; a failure leaves `failed` with its text
    /// (no install runs any more, so the last state would be stale) and is
    /// rethrown.
    void removeOrRecordFailure(LocalModelRole role, const std::filesystem::path& target,
                               const std::filesystem::path& managedFolder);

    concurrency::MainLoop& main_;
    ModelStoreFolders folders_;
    std::vector<LocalModelDescriptor> descriptors_;
    std::map<LocalModelRole, LocalModelState> states_;
    std::map<LocalModelRole, std::shared_ptr<InstallRun>> installTasks_;
    std::map<LocalModelRole, std::shared_ptr<TransferStopSignal>> stopSignals_;
    std::map<LocalModelRole, std::int64_t> installEpochs_;
    std::map<LocalModelRole, std::int64_t> generations_;
    sigc::signal<void()> statesChanged_;
};

}  // namespace sorvane::workspace
