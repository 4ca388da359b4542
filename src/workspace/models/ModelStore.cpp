/*
 * Brings the files of a model into place one at a time: a full-size part file is tried first, then
 * a seed copy, then a download, and whichever is used must pass the digest check. Callers of
 * install share one run per role, whose end becomes a state in performInstall or
 * recordInstallFailure. Pause and cancel reach the run as an intent on its stop signal.
 * Generations tell an outdated run or snapshot from the current one. The maps and latches have no
 * locks, so the code around them must stay on the main loop.
 */
#include "workspace/models/ModelStore.h"

#include "platform/concurrency/NewestStream.h"
#include "workspace/models/ModelFiles.h"
#include "workspace/models/ModelStoreError.h"
#include "workspace/models/ModelTransferError.h"
#include "workspace/models/StreamingFileDownload.h"

#include <asio/co_spawn.hpp>
#include <asio/error.hpp>

#include <algorithm>
#include <system_error>

namespace sorvane::workspace {

namespace fs = std::filesystem;

namespace {

/// Ends an install task that stopped because the user paused or cancelled it.
struct IntendedInstallStop {};

// Carries the same code as an operation aborted by asio, so isCancellation treats a stop noticed
// between two files like one that interrupted a transfer.
std::exception_ptr cancellationError() {
    return std::make_exception_ptr(std::system_error(asio::error::make_error_code(asio::error::operation_aborted)));
}

bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::system_error& e) {
        return e.code() == asio::error::operation_aborted;
    } catch (...) {
        return false;
    }
}

// The fixed text covers exceptions that do not derive from std::exception and so have no what().
std::string messageOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "未知错误";
    }
}

/// Main-loop latch: any number of coroutines wait until it is opened.
struct Latch {
    bool open = false;
    std::vector<std::shared_ptr<concurrency::NewestStream<bool>>> waiters;

    void release() {
        // Opened before the waiters are woken, so a coroutine that arrives from now on returns at
        // once. The list is moved out first, which keeps the loop unaffected by changes to
        // `waiters`.
        open = true;
        for (auto& waiter : std::exchange(waiters, {})) waiter->finish();
    }
};

// Each waiter gets a stream of its own that never carries a value; release finishes it, and that
// alone ends next(). The shared_ptr parameter keeps the latch alive while the coroutine is
// suspended.
asio::awaitable<void> waitFor(std::shared_ptr<Latch> latch) {
    if (latch->open) co_return;
    auto waiter = std::make_shared<concurrency::NewestStream<bool>>(1);
    latch->waiters.push_back(waiter);
    co_await waiter->next();
}

// Gives the fraction done, from 0 to 1: 150 of 400 bytes is 0.375, and 450 of 400 is held at 1. A
// total below 1 gives 0 and avoids dividing by zero.
double cappedProgress(std::int64_t bytes, std::int64_t total) {
    if (total < 1) return 0;
    return std::min(static_cast<double>(bytes) / static_cast<double>(total), 1.0);
}

}  // namespace

// Shared by the task and the install calls that wait for it. `error` is written before the latch
// opens; null then means the run ended without an exception.
struct ModelStore::InstallRun : Latch {
    std::exception_ptr error;
};

struct ModelStore::ProgressWatch : Latch {
    bool stopped = false;  // the download failed: late snapshots are dropped
};

std::shared_ptr<ModelStore> ModelStore::create(concurrency::MainLoop& main, fs::path root,
                                               std::optional<fs::path> seedRoot,
                                               std::vector<LocalModelDescriptor> descriptors) {
    // The constructor is private, which rules out make_shared. The object must be owned by a
    // shared_ptr, because weak_from_this is used for the tasks.
    return std::shared_ptr<ModelStore>(new ModelStore(main, std::move(root), std::move(seedRoot), std::move(descriptors)));
}

ModelStore::ModelStore(concurrency::MainLoop& main, fs::path root, std::optional<fs::path> seedRoot,
                       std::vector<LocalModelDescriptor> descriptors)
    : main_(main), folders_(std::move(root), std::move(seedRoot)), descriptors_(std::move(descriptors)) {
    refreshStates();
}

ModelStore::~ModelStore() = default;

// The pointer refers into descriptors_, so it holds only while the store lives and that vector is
// unchanged. An unknown role gives null.
const LocalModelDescriptor* ModelStore::descriptorFor(LocalModelRole role) const {
    const auto found = std::find_if(descriptors_.begin(), descriptors_.end(),
                                    [role](const LocalModelDescriptor& d) { return d.role == role; });
    return found == descriptors_.end() ? nullptr : &*found;
}

void ModelStore::setState(LocalModelRole role, LocalModelState state) {
    // A role's first state is inserted and announced; later ones are announced only when they
    // differ, so repeating a state emits nothing.
    auto [entry, inserted] = states_.try_emplace(role, state);
    if (!inserted) {
        if (entry->second == state) return;
        entry->second = std::move(state);
    }
    statesChanged_.emit();
}

// A role that was never installed, cancelled or deleted in this store counts as 0; the first
// install raises it to 1.
std::int64_t ModelStore::generationOf(LocalModelRole role) const {
    const auto found = generations_.find(role);
    return found == generations_.end() ? 0 : found->second;
}

void ModelStore::refreshStates() {
    for (const auto& descriptor : descriptors_) {
        if (folders_.isCompleteOnDisk(descriptor)) {
            setState(descriptor.role, LocalModelState::ready());
            continue;
        }
        const auto bytes = folders_.bytesOnDisk(descriptor);
        // Without partial bytes the role is `missing`, even if some of its files are already
        // installed; `paused` needs partial data to continue from.
        if (bytes.partial < 1) {
            setState(descriptor.role, LocalModelState::missing());
        } else {
            setState(descriptor.role, LocalModelState::paused(bytes.total(), descriptor.totalBytes()));
        }
    }
}

std::optional<InstalledModelDirectory> ModelStore::modelDirectory(LocalModelRole role) const {
    const auto* descriptor = descriptorFor(role);
    if (!descriptor) return std::nullopt;
    const auto state = states_.find(role);
    const bool ready = state != states_.end() && state->second.is<LocalModelState::Ready>();
    // The disk is consulted when the state is not `ready`, so a complete model is still found if
    // its shown state lags behind. Epoch 0 means no install or delete has happened in this store.
    if (!ready && !folders_.isCompleteOnDisk(*descriptor)) return std::nullopt;
    const auto epoch = installEpochs_.find(role);
    return InstalledModelDirectory{folders_.installedFolder(*descriptor), epoch == installEpochs_.end() ? 0 : epoch->second};
}

asio::awaitable<void> ModelStore::install(LocalModelRole role) {
    const auto* descriptor = descriptorFor(role);
    if (!descriptor) throw ModelStoreError::unknownRole(role);
    if (const auto state = states_.find(role); state != states_.end() && state->second.is<LocalModelState::Ready>()) {
        co_return;
    }
    std::shared_ptr<InstallRun> run;
    if (const auto running = installTasks_.find(role); running != installTasks_.end()) {
        run = running->second;
    } else {
        // Every run gets a fresh signal, so an intent left on an earlier run's signal cannot stop
        // this one.
        auto stop = std::make_shared<TransferStopSignal>();
        stopSignals_[role] = stop;
        const std::int64_t generation = ++generations_[role];
        ++installEpochs_[role];
        run = std::make_shared<InstallRun>();
        installTasks_[role] = run;
        // The task, not this call, clears its entry: the starting call may
        // itself be cancelled while the install goes on.
        std::weak_ptr<ModelStore> weak = weak_from_this();
        asio::co_spawn(main_.executor(), runInstallTask(weak, *descriptor, stop, generation),
                       [weak, role, run](std::exception_ptr error) {
                           if (auto store = weak.lock()) {
                               const auto entry = store->installTasks_.find(role);
                               // The entry is compared with `run` so that only this run's own
                               // entry is erased. It goes before the latch opens, so a woken
                               // caller that installs again starts a new run instead of joining
                               // the finished one.
                               if (entry != store->installTasks_.end() && entry->second == run) {
                                   store->installTasks_.erase(entry);
                               }
                           }
                           run->error = error;
                           run->release();
                       });
    }
    // The starter and those who joined wait alike and then read the same stored error. An intended
    // stop returns normally here, so callers must look at the state to tell it from a finished
    // install.
    co_await waitFor(run);
    if (!run->error) co_return;
    try {
        std::rethrow_exception(run->error);
    } catch (const IntendedInstallStop&) {
        co_return;
    }
}

asio::awaitable<void> ModelStore::runInstallTask(std::weak_ptr<ModelStore> weak, LocalModelDescriptor descriptor,
                                                 std::shared_ptr<TransferStopSignal> stop, std::int64_t generation) {
    // From here the task owns the store until it ends, so the store cannot be destroyed in the
    // middle of an install. The descriptor is a copy of its own for the references passed further
    // down.
    auto store = weak.lock();
    if (!store) co_return;
    std::exception_ptr error;
    try {
        co_await store->performInstall(descriptor, stop, generation);
    } catch (...) {
        error = std::current_exception();
    }
    if (!error) co_return;
    if (isCancellation(error)) {
        // Read before recordInstallFailure, which may reset the intent to none; read afterwards, a
        // pause would look like an unexpected cancellation.
        const auto intent = stop->intent();
        store->recordInstallFailure(descriptor.role, cancellationError(), stop, generation);
        if (intent != TransferStopSignal::Intent::none) throw IntendedInstallStop{};
        std::rethrow_exception(cancellationError());
    }
    store->recordInstallFailure(descriptor.role, error, stop, generation);
    std::rethrow_exception(error);
}

void ModelStore::recordInstallFailure(LocalModelRole role, const std::exception_ptr& error,
                                      const std::shared_ptr<TransferStopSignal>& stop, std::int64_t generation) {
    const auto current = generations_.find(role);
    // An outdated run leaves the state alone. If install started generation 1 and cancelInstall
    // raised it to 2, the run still passes 1 and returns here, and cancelInstall sets the final
    // state itself.
    if (current == generations_.end() || current->second != generation) return;
    const auto* descriptor = descriptorFor(role);
    // The intent outweighs the error: a run asked to pause is shown as paused even if something
    // else made it fail. The paused byte count is read from the disk again.
    switch (stop->intent()) {
        case TransferStopSignal::Intent::pause:
            setState(role, LocalModelState::paused(folders_.bytesOnDisk(*descriptor).total(), descriptor->totalBytes()));
            break;
        case TransferStopSignal::Intent::cancel:
            setState(role, LocalModelState::missing());
            break;
        case TransferStopSignal::Intent::none:
            setState(role, LocalModelState::failed(messageOf(error)));
            break;
    }
    stop->setIntent(TransferStopSignal::Intent::none);
}

asio::awaitable<void> ModelStore::performInstall(const LocalModelDescriptor& descriptor,
                                                 std::shared_ptr<TransferStopSignal> stop, std::int64_t generation) {
    const LocalModelRole role = descriptor.role;
    if (folders_.isCompleteOnDisk(descriptor)) {
        setState(role, LocalModelState::ready());
        co_return;
    }
    createPrivateDirectories(folders_.installedFolder(descriptor));
    createPrivateDirectories(folders_.partialFolder(descriptor));

    const std::int64_t total = descriptor.totalBytes();
    std::int64_t completed = 0;
    for (const auto& file : descriptor.files) {
        // Installed files are recognised by size alone; their digest was checked when they were
        // moved into place by this store.
        if (fileSize(folders_.installedFile(descriptor, file)) == file.sizeBytes) completed += file.sizeBytes;
    }
    // Every entry of the partial folder counts, so stray data can exceed the
    // model's size: the shown progress stops at 1.
    const std::int64_t onDisk = folders_.bytesOnDisk(descriptor).total();
    setState(role, LocalModelState::downloading(cappedProgress(onDisk, total), onDisk, total));

    for (const auto& file : descriptor.files) {
        // Honours a pause or cancel that arrived between two files, before the next one is
        // touched.
        if (stop->intent() != TransferStopSignal::Intent::none) std::rethrow_exception(cancellationError());
        const fs::path installed = folders_.installedFile(descriptor, file);
        const fs::path part = folders_.partFile(descriptor, file);
        // Already counted in `completed` above, so it must not be added again.
        if (fileSize(installed) == file.sizeBytes) continue;

        // Kept across the attempts for this file: once the part or seed check has looked the
        // digest up, a mismatch does not cause a second lookup before the download.
        std::optional<ExpectedDigest> expected;
        bool placed = fileSize(part) == file.sizeBytes && co_await verifiedOrDiscarded(descriptor, file, expected, stop);
        if (!placed) {
            if (const auto seed = folders_.seedFile(file, descriptor)) {
                co_await copySeedFile(*seed, part, stop);
                placed = co_await verifiedOrDiscarded(descriptor, file, expected, stop);
            }
        }
        if (!placed) {
            // A file whose digest cannot be known is refused before its bytes are fetched.
            if (!expected) expected = co_await resolveExpectedDigest(descriptor, file, stop);
            co_await downloadFile(descriptor, file, completed, total, stop, generation);
            co_await verifyIntoPlace(descriptor, file, expected, stop);
        }
        completed += file.sizeBytes;
        setState(role, LocalModelState::downloading(cappedProgress(completed, total), completed, total));
    }

    try {
        removeManagedItem(folders_.partialFolder(descriptor), folders_.partialDownloadsFolder());
    } catch (...) {
        // Leftover part files cost space only; the model itself is complete.
    }
    // Everything is in place, so a pause that arrived too late to stop the run is dropped and the
    // model becomes ready.
    stop->setIntent(TransferStopSignal::Intent::none);
    setState(role, LocalModelState::ready());
}

asio::awaitable<void> ModelStore::verifyIntoPlace(const LocalModelDescriptor& descriptor, const LocalModelFile& file,
                                                  std::optional<ExpectedDigest>& expected,
                                                  const std::shared_ptr<TransferStopSignal>& stop) {
    // The lookup waits on the network: until it has answered, the install
    // still shows its pause and cancel buttons and honours them.
    if (!expected) expected = co_await resolveExpectedDigest(descriptor, file, stop);
    setState(descriptor.role, LocalModelState::verifying());
    co_await verifyAndMoveIntoPlace(folders_.partFile(descriptor, file), folders_.installedFile(descriptor, file), file,
                                    *expected);
}

asio::awaitable<bool> ModelStore::verifiedOrDiscarded(const LocalModelDescriptor& descriptor,
                                                     const LocalModelFile& file,
                                                     std::optional<ExpectedDigest>& expected,
                                                     const std::shared_ptr<TransferStopSignal>& stop) {
    try {
        co_await verifyIntoPlace(descriptor, file, expected, stop);
        co_return true;
    } catch (const ModelTransferError& error) {
        // Only a digest mismatch means that another source should be tried. Other errors,
        // including a cancelled lookup, leave through here and end the install.
        if (!std::holds_alternative<ModelTransferError::ChecksumMismatch>(error.value())) throw;
    }
    std::error_code ignored;
    fs::remove(folders_.partFile(descriptor, file), ignored);
    co_return false;
}

asio::awaitable<void> ModelStore::downloadFile(const LocalModelDescriptor& descriptor, const LocalModelFile& file,
                                               std::int64_t completed, std::int64_t total,
                                               std::shared_ptr<TransferStopSignal> stop, std::int64_t generation) {
    auto bridge = std::make_shared<TransferProgressBridge>();
    // Only the newest snapshot waits: a fast download never queues more.
    auto stream = std::make_shared<TransferSnapshotStream>(1);
    bridge->attach(stream);
    auto watch = std::make_shared<ProgressWatch>();
    // The observer runs beside the transfer and holds only a weak reference to the store. Its
    // completion handler opens the latch even if it ended with an exception.
    asio::co_spawn(main_.executor(), observeProgress(weak_from_this(), stream, descriptor.role, generation, watch),
                   [watch](std::exception_ptr) { watch->release(); });

    ModelFileTransfer transfer;
    transfer.url = descriptor.sourceURL(file);
    transfer.partPath = folders_.partFile(descriptor, file);
    transfer.expectedTotalBytes = file.sizeBytes;
    transfer.modelTotalBytes = total;
    transfer.completedBytesBefore = completed;
    transfer.stop = stop;
    transfer.bridge = bridge;
    std::exception_ptr failure;
    try {
        co_await StreamingFileDownload::run(std::move(transfer));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Set before the stream is finished, so a snapshot still waiting cannot change the state
        // once the failure is being handled.
        watch->stopped = true;
        bridge->finish();
        std::rethrow_exception(failure);
    }
    // Lets the observer show its last snapshot before verification begins. Its loop ends only when
    // the stream does, so a successful transfer must have ended the stream; finish is called here
    // on failure alone.
    co_await waitFor(watch);
}

asio::awaitable<void> ModelStore::observeProgress(std::weak_ptr<ModelStore> weak,
                                                  std::shared_ptr<TransferSnapshotStream> stream, LocalModelRole role,
                                                  std::int64_t generation, std::shared_ptr<ProgressWatch> watch) {
    while (auto snapshot = co_await stream->next()) {
        // Skipped snapshots use `continue`, not an exit, so the stream is drained until it ends
        // and only then is the watch released.
        if (watch->stopped) continue;
        auto store = weak.lock();
        if (!store || store->generationOf(role) != generation) continue;
        const auto state = store->states_.find(role);
        if (state == store->states_.end()) continue;
        const auto* shown = state->second.as<LocalModelState::Downloading>();
        // Progress only updates a `downloading` state and never replaces paused, failed or
        // verifying.
        if (!shown) continue;
        const std::int64_t bytes = snapshot->completedBytes + snapshot->fileBytes;
        // Keeps the shown count from falling: with 500 bytes shown, a snapshot of 400 + 50 is
        // dropped, while 400 + 150 moves it to 550.
        if (bytes < shown->downloadedBytes) continue;
        store->setState(role, LocalModelState::downloading(cappedProgress(bytes, snapshot->totalBytes), bytes,
                                                           snapshot->totalBytes));
    }
}

void ModelStore::pauseInstall(LocalModelRole role) {
    if (!installTasks_.contains(role)) throw ModelStoreError::notDownloading();
    // install fills both maps together, so a running task has a signal here. The state changes
    // later, when the run ends and records the pause.
    stopSignals_.at(role)->setIntent(TransferStopSignal::Intent::pause);
}

asio::awaitable<void> ModelStore::cancelInstall(LocalModelRole role) {
    const auto running = installTasks_.find(role);
    if (running == installTasks_.end()) throw ModelStoreError::notDownloading();
    const auto* descriptor = descriptorFor(role);
    if (!descriptor) throw ModelStoreError::unknownRole(role);
    // A copy is needed because the completion handler erases the map entry before this coroutine
    // resumes.
    auto run = running->second;
    stopSignals_.at(role)->setIntent(TransferStopSignal::Intent::cancel);
    // Outdates the run before waiting for it, so its failure and late snapshots no longer touch
    // the state.
    ++generations_[role];
    // The partial folder may be removed only after the run has ended, since until then it may
    // still write there.
    co_await waitFor(run);
    removeOrRecordFailure(role, folders_.partialFolder(*descriptor), folders_.partialDownloadsFolder());
    // A cancel that came while the last file was being verified finds the
    // model complete; calling it missing would hide a usable model.
    setState(role, folders_.isCompleteOnDisk(*descriptor) ? LocalModelState::ready() : LocalModelState::missing());
}

void ModelStore::deleteModel(LocalModelRole role) {
    const auto* descriptor = descriptorFor(role);
    if (!descriptor) throw ModelStoreError::unknownRole(role);
    if (const auto state = states_.find(role); state != states_.end()) {
        if (state->second.is<LocalModelState::Downloading>() || state->second.is<LocalModelState::Verifying>()) {
            throw ModelStoreError::busyWhileDownloading();
        }
    }
    if (const auto stop = stopSignals_.find(role); stop != stopSignals_.end()) stop->second->raiseGeneration();
    ++generations_[role];
    // Raised here as well as on install, so a loader can tell a reinstalled model from the one it
    // loaded: installed at 1, deleted at 2, installed again at 3.
    ++installEpochs_[role];
    // If this removal throws, the partial folder is left as it is and the state stays `failed`.
    removeOrRecordFailure(role, folders_.installedFolder(*descriptor), folders_.installedModelsFolder());
    removeOrRecordFailure(role, folders_.partialFolder(*descriptor), folders_.partialDownloadsFolder());
    setState(role, LocalModelState::missing());
}

void ModelStore::removeOrRecordFailure(LocalModelRole role, const fs::path& target, const fs::path& managedFolder) {
    try {
        removeManagedItem(target, managedFolder);
    } catch (...) {
        setState(role, LocalModelState::failed(messageOf(std::current_exception())));
        // Rethrowing also skips the caller's next setState, which would otherwise replace `failed`
        // with `missing` or `ready`.
        throw;
    }
}

}  // namespace sorvane::workspace
