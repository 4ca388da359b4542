/*
 * Ties a workspace to its sync service: makes the service for the open library, sends it changed
 * settings, and turns its events, status and outcomes into syncUI and the conflict sheet. Status
 * reads and sync runs hold the state weakly and remember the session generation, service and root
 * path they began with; a result that no longer matches is dropped. Each finished run also raises
 * syncTerminalGeneration, so a status read begun before that end cannot overwrite the outcome.
 */
#include "workspace/state/WorkspaceState.h"

#include "workspace/library/FileURL.h"
#include "workspace/state/WorkspaceRemoteRules.h"
#include "workspace/state/WorkspaceSyncTexts.h"
#include "workspace/state/detail/UnheldTask.h"
#include "workspace/state/detail/WorkspaceText.h"
#include "workspace/sync/StoredSyncCredentialProvider.h"
#include "workspace/sync/SyncEventForwarder.h"

#include "platform/concurrency/Clock.h"

#include <asio/error.hpp>
#include <asio/system_error.hpp>

#include <chrono>

namespace sorvane::workspace {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNotARepository = "当前文件夹不是 Git 仓库";

// Cuts spaces and tabs only, so line breaks at the ends stay. The result is a view into `text`,
// empty when there is nothing else in it.
std::string_view trimmedSpacesAndTabs(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The states that a status read leaves on screen, see refreshSyncStatus().
bool holdsFailedOrPaused(const SyncUIState& state)
{
    return std::holds_alternative<sync_ui::Failed>(state) || std::holds_alternative<sync_ui::Paused>(state);
}


}  // namespace

SyncServiceConfiguration WorkspaceState::makeSyncConfiguration(const fs::path& root) const
{
    const auto& defaults = settings.defaults();
    SyncServiceConfiguration configuration;
    configuration.workingDirectory = root;
    // The address as typed, also one git may not be given (the run compares it
    // with "origin" and refuses to add it): without it the run would take the
    // folder's own "origin" instead and push there.
    const auto stored = defaults->stringValue("Workspace.sync.remoteURL").value_or("");
    if (const auto remote = detail::trimmedWhitespaceAndNewlines(stored); !remote.empty()) {
        configuration.remoteURL = std::string(remote);
    }
    configuration.isEnabled = settings.syncEnabled();
    configuration.snapshotMessage = "Quarlo sync snapshot";
    // The trimmed view points into a temporary that ends with this statement, so it has to be
    // copied into a string here; the same goes for the email.
    const std::string name(trimmedSpacesAndTabs(defaults->stringValue("Workspace.sync.identityName").value_or("")));
    const std::string email(trimmedSpacesAndTabs(defaults->stringValue("Workspace.sync.identityEmail").value_or("")));
    // An identity takes both parts: a name without an email leaves it unset.
    if (!name.empty() && !email.empty()) configuration.identity = GitIdentity{name, email};
    configuration.credentialProvider = std::make_shared<StoredSyncCredentialProvider>(credentials);
    configuration.operationTimeout = 120.0;
    return configuration;
}

// Points sync at `root`. The same standardized path keeps the present service and only sends it
// the settings; another path detaches the old service before a new one is made.
void WorkspaceState::configureSync(const fs::path& root)
{
    const std::string path = standardizedFileURL(root).string();
    if (syncService && syncServiceRootPath == path) {
        reconfigureSync();
        return;
    }
    tearDownSync();
    const std::int64_t generation = librarySessionGeneration;
    auto configuration = makeSyncConfiguration(root);
    // Events are posted to the main loop, where the state is changed. The weak pointer keeps the
    // service from holding alive the state that owns it, and the captured path and generation let
    // applySyncEvent() drop an event that arrives after a switch of library.
    auto deliver = [weak = weak_from_this(), main = &main_, path, generation](SyncEvent event) {
        main->post(concurrency::MainJob([weak, path, generation, event = std::move(event)] {
            if (auto state = weak.lock()) state->applySyncEvent(event, path, generation);
        }));
    };
    auto forwarder = std::make_shared<SyncEventForwarder>(root, libraryIdentity, std::move(deliver));
    syncService = dependencies_.makeSyncService(std::move(configuration), std::move(forwarder));
    syncServiceRootPath = path;
    reconfigureSync();
    refreshSyncStatus();
    scheduleAutomaticSync();
}

// Detaches the service by sending it a disabled configuration; the automatic loop ends by itself
// when it next wakes and finds no service.
void WorkspaceState::tearDownSync()
{
    if (!syncService) return;
    auto service = std::move(syncService);
    const auto path = std::move(syncServiceRootPath);
    syncService.reset();
    // A moved-from optional still counts as holding a value, so without this reset the old path
    // would seem to be set.
    syncServiceRootPath.reset();
    SyncServiceConfiguration detaching;
    detaching.workingDirectory = path ? fs::path(*path) : fs::temp_directory_path();
    detaching.isEnabled = false;
    detaching.operationTimeout = 120.0;
    // The member is already empty, so the task's own reference is what keeps the service alive
    // until the update has ended.
    detail::spawnUnheld(main_, unheldTasks_, service->updateConfiguration(std::move(detaching)), service);
}

// Sends the service a configuration built from the current settings. The root comes from the
// library snapshot, so without one nothing is sent and the service keeps what it had.
void WorkspaceState::reconfigureSync()
{
    const auto snapshot = libraryTree.get();
    if (!snapshot) return;
    if (!syncService) return;
    detail::spawnUnheld(main_, unheldTasks_, syncService->updateConfiguration(makeSyncConfiguration(snapshot->root)),
                        syncService);
}

// Shows the progress of a run, provided that generation and path are still those configureSync()
// captured. Events other than a phase start or a pause change nothing here; the end of a run is
// shown by applySyncOutcome().
void WorkspaceState::applySyncEvent(const SyncEvent& event, const std::string& path, std::int64_t generation)
{
    if (librarySessionGeneration != generation) return;
    if (!syncServiceRootPath || *syncServiceRootPath != path) return;
    if (const auto* started = std::get_if<sync_event::PhaseStarted>(&event)) {
        syncUI.set(sync_ui::Running{started->phase});
    } else if (const auto* paused = std::get_if<sync_event::Paused>(&event)) {
        syncUI.set(sync_ui::Paused{paused->pause});
        // A pause can arrive both as an event and as the outcome of the run; the check keeps
        // onSheet from being called again while the sheet is already open.
        if (sheet.get() != WorkspaceSheet::conflict) {
            sheet.set(WorkspaceSheet::conflict);
            if (onSheet) onSheet(WorkspaceSheet::conflict);
        }
    }
}

// Replaces any earlier status read with a new one. Without a service no read is started, and the
// text depends on whether a library is open.
void WorkspaceState::refreshSyncStatus()
{
    syncStatusTask.cancel();
    if (!syncService || !syncServiceRootPath) {
        if (hasLibrarySnapshot()) {
            syncUI.set(sync_ui::Unavailable{std::string(kNotARepository)});
        } else {
            syncUI.set(sync_ui::Disabled{});
        }
        return;
    }
    // The values are passed as parameters because a coroutine keeps those in its own frame;
    // captures would be gone once this function has returned.
    auto body = [](std::weak_ptr<WorkspaceState> weak, std::shared_ptr<WorkspaceSyncService> service,
                   std::string path, std::int64_t generation, std::int64_t terminal) -> asio::awaitable<void> {
        std::optional<SyncRepoStatus> status;
        std::optional<SyncUIState> failure;
        try {
            status = co_await service->status();
        } catch (const SyncFailure& error) {
            // A cancelled read ends silently, leaving syncUI to whatever replaced it.
            if (error.error().kind == SyncError::Kind::cancelled) co_return;
            if (error.error().kind == SyncError::Kind::repositoryInvalid) {
                failure = sync_ui::Unavailable{std::string(kNotARepository)};
            } else {
                failure = sync_ui::Failed{error.error().message()};
            }
        } catch (const asio::system_error& error) {
            if (error.code() == asio::error::operation_aborted) co_return;
            failure = sync_ui::Failed{"读取 Git 状态失败"};
        } catch (...) {
            failure = sync_ui::Failed{"读取 Git 状态失败"};
        }
        auto state = weak.lock();
        // Example: a read begins at terminal generation 3 and a sync ends meanwhile, making it 4;
        // the read's older status is then dropped.
        if (!state || state->librarySessionGeneration != generation || state->syncService != service ||
            state->syncServiceRootPath != path || state->syncTerminalGeneration != terminal) {
            co_return;
        }
        // A failure or pause needs to stay visible, so a plain status read does not replace it.
        if (holdsFailedOrPaused(state->syncUI.get())) co_return;
        // `status` is empty only if a handler above has set `failure`, so one of the two is there
        // to show.
        state->syncUI.set(status ? SyncUIState(sync_ui::Idle{syncStatusLine(*status)}) : *failure);
    };
    syncStatusTask = concurrency::spawnTask(
        main_.executor(),
        body(weak_from_this(), syncService, *syncServiceRootPath, librarySessionGeneration, syncTerminalGeneration),
        detail::countedUntilEnd(unheldTasks_, [](concurrency::TaskOutcome<void>) {}));
}

// Restarts the automatic loop from the current settings, or just stops it when they or a missing
// service rule it out. The loop sleeps first, so each call puts the next automatic sync a full 300
// seconds away.
void WorkspaceState::scheduleAutomaticSync()
{
    autoSyncTask.cancel();
    autoSyncTask = {};
    if (!settings.syncAutomatic() || !settings.syncEnabled() || !syncService) return;
    // The loop keeps a continuous clock of its own alive while it sleeps on
    // it; the main loop's clock (not owned here) outlives the state.
    auto loop = [](std::weak_ptr<WorkspaceState> weak, std::shared_ptr<concurrency::Clock> clock,
                   std::stop_token stop) -> asio::awaitable<void> {
        while (!stop.stop_requested()) {
            try {
                co_await concurrency::sleepFor(*clock, std::chrono::seconds(300));
            } catch (...) {
            }
            // However the sleep ended, the stop token decides whether the loop was cancelled.
            if (stop.stop_requested()) co_return;
            // Locked only after the sleep and released at the end of each round, so a waiting loop
            // does not keep the state alive.
            auto state = weak.lock();
            if (!state) co_return;
            if (state->settings.defaults()->boolValue("Workspace.sync.automatic") != true) co_return;
            if (!state->syncService || !state->libraryIdentity->rootPath()) co_return;
            state->syncNow();
        }
    };
    // The fallback clock uses the shared_ptr aliasing constructor with an empty owner: it points
    // at the main loop's clock but never deletes it.
    autoSyncTask = concurrency::spawnTask(
        main_.executor(),
        [loop, weak = weak_from_this(),
         clock = dependencies_.continuousClock
                     ? dependencies_.continuousClock
                     : std::shared_ptr<concurrency::Clock>(std::shared_ptr<concurrency::Clock>(), &main_.clock())](
            std::stop_token stop) { return loop(weak, clock, std::move(stop)); },
        [](concurrency::TaskOutcome<void>) {});
}

// Starts a run if there is a service and sync is enabled. If sync is enabled but there is no
// service, syncUI stays as it is.
void WorkspaceState::syncNow()
{
    if (syncService && syncServiceRootPath && settings.syncEnabled()) {
        // Set before the task starts, so the interface reacts at once and not only at the first
        // event.
        syncUI.set(sync_ui::Running{SyncPhase::preflight});
        auto body = [](std::weak_ptr<WorkspaceState> weak, std::shared_ptr<WorkspaceSyncService> service,
                       std::string path, std::int64_t generation) -> asio::awaitable<void> {
            SyncOutcome outcome = co_await service->sync();
            auto state = weak.lock();
            if (!state || state->librarySessionGeneration != generation || state->syncService != service ||
                state->syncServiceRootPath != path) {
                co_return;
            }
            state->applySyncOutcome(outcome);
        };
        detail::spawnUnheld(main_, unheldTasks_,
                            body(weak_from_this(), syncService, *syncServiceRootPath, librarySessionGeneration),
                            syncService);
        return;
    }
    if (settings.syncEnabled()) return;
    syncUI.set(sync_ui::Disabled{});
}

// Leaves syncUI alone: the run itself still has to end, and applySyncOutcome() then shows its
// result.
void WorkspaceState::cancelSync()
{
    if (syncService) detail::spawnUnheld(main_, unheldTasks_, syncService->cancel(), syncService);
}

void WorkspaceState::applySyncOutcome(const SyncOutcome& outcome)
{
    // Outdates the status reads that began before this run ended.
    ++syncTerminalGeneration;
    if (const auto* completed = std::get_if<sync_outcome::Completed>(&outcome)) {
        syncUI.set(sync_ui::Idle{completedSyncText(completed->summary)});
        setSheetClosedIfConflict();
    } else if (const auto* paused = std::get_if<sync_outcome::Paused>(&outcome)) {
        syncUI.set(sync_ui::Paused{paused->pause});
        if (sheet.get() != WorkspaceSheet::conflict) {
            sheet.set(WorkspaceSheet::conflict);
            if (onSheet) onSheet(WorkspaceSheet::conflict);
        }
    } else if (const auto* failed = std::get_if<sync_outcome::Failed>(&outcome)) {
        // Being cancelled is shown as Idle and not as Failed, so a later status read may replace
        // the text.
        if (failed->error.kind == SyncError::Kind::cancelled) {
            syncUI.set(sync_ui::Idle{"已取消同步"});
        } else {
            syncUI.set(sync_ui::Failed{failed->error.message()});
        }
    } else {
        syncUI.set(sync_ui::Disabled{});
    }
}

// The setting is stored first because the calls below read the settings again.
// scheduleAutomaticSync() runs in both cases: it also stops the loop when sync is switched off.
void WorkspaceState::setSyncEnabled(bool enabled)
{
    settings.defaults()->setBool("Workspace.sync.enabled", enabled);
    syncEnabledUI.set(enabled);
    reconfigureSync();
    if (enabled) {
        refreshSyncStatus();
    } else {
        syncUI.set(sync_ui::Disabled{});
    }
    scheduleAutomaticSync();
}

void WorkspaceState::saveSyncSettings(const std::string& remote, const std::string& identityName,
                                      const std::string& identityEmail)
{
    // A password typed into the address would land in the plain settings
    // file: the address is kept without it. (Keeping no address at all would
    // let the run fall back on the folder's own "origin", another remote.)
    settings.defaults()->setString("Workspace.sync.remoteURL", remoteWithoutPassword(remote));
    // Name and email are stored as typed; makeSyncConfiguration() trims them when it reads them
    // back.
    settings.defaults()->setString("Workspace.sync.identityName", identityName);
    settings.defaults()->setString("Workspace.sync.identityEmail", identityEmail);
    reconfigureSync();
    refreshSyncStatus();
}

// The pause is read out of syncUI, so it is gone as soon as another state is shown there.
std::optional<SyncPause> WorkspaceState::syncPause() const
{
    if (const auto* paused = std::get_if<sync_ui::Paused>(&syncUI.get())) return paused->pause;
    return std::nullopt;
}

void WorkspaceState::copySyncAgentTask()
{
    const auto pause = syncPause();
    if (!pause) return;
    if (dependencies_.pasteboard) dependencies_.pasteboard->setPlainText(pause->agentPrompt);
    notice.set("已复制给 Agent 的任务。在外部工具解决后，回到应用点「重新检查」。");
}

}  // namespace sorvane::workspace
