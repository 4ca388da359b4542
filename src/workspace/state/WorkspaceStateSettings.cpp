/*
 * Changes workspace settings and carries each change through to the live state. A setter writes to
 * the defaults, updates the matching published value where there is one, and then starts whatever
 * follow-up the change calls for, such as reindexing, requesting summaries or asking the summary
 * service what is available. Secrets take a separate path through the credential store, after
 * which the presence flags are read again. loadStoredSettings goes the other way, from defaults to
 * published values, and starts the loop that feeds summary events into the state in bursts.
 */
#include "workspace/state/WorkspaceState.h"

#include "workspace/state/detail/UnheldTask.h"

#include "workspace/library/WorkspaceCredentialKeys.h"
#include "workspace/state/detail/WorkspaceText.h"

namespace sorvane::workspace {

namespace {

// A failed load, an absent entry and an empty string all count as not present, so a store error
// shows up here as absence and is not reported.
bool storedSecretPresent(ModeRoutingCredentialStore& credentials, const CredentialKey& key)
{
    auto loaded = credentials.activeStore()->load(key.service, key.account);
    return loaded.ok() && loaded.value() && !loaded.value()->empty();
}

}  // namespace

void WorkspaceState::setSummariesVisible(bool visible)
{
    summariesVisible.set(visible);
    settings.defaults()->setBool("Workspace.sidebar.summariesVisible", summariesVisible.get());
}

void WorkspaceState::setPreviewVisible(bool visible)
{
    previewVisible.set(visible);
    settings.defaults()->setBool("Workspace.search.previewVisible", previewVisible.get());
}

void WorkspaceState::setSortByDate(bool byDate)
{
    sortByDate.set(byDate);
    settings.defaults()->setBool("Workspace.search.sortByDate", sortByDate.get());
}

void WorkspaceState::setMediaIndexingEnabled(bool enabled)
{
    // Compares with the stored setting, so setting the same value again does not queue the whole
    // library for indexing.
    if (settings.mediaIndexingEnabled() == enabled) return;
    settings.defaults()->setBool("Workspace.mediaIndexing.enabled", enabled);
    mediaIndexingEnabledUI.set(enabled);
    reindexAllFiles();
}

void WorkspaceState::setMediaCaptionEnabled(bool enabled)
{
    if (settings.captionIndexingEnabled() == enabled) return;
    settings.defaults()->setBool("Workspace.mediaIndexing.captionEnabled", enabled);
    mediaCaptionEnabledUI.set(enabled);
    // The callback is optional. It runs after the new setting is stored and before the files are
    // queued.
    if (refreshCaptionBinding) refreshCaptionBinding();
    reindexAllFiles();
}

// Queues the id of every file that libraryFiles collects from the current tree. Without a loaded
// tree nothing is queued.
void WorkspaceState::reindexAllFiles()
{
    const auto snapshot = libraryTree.get();
    if (!snapshot) return;
    std::vector<LibraryFile> files;
    libraryFiles(snapshot->children, files);
    std::vector<std::string> ids;
    ids.reserve(files.size());
    for (const auto& file : files) ids.push_back(file.id);
    enqueueIndexChanges(ids, {}, false);
}

void WorkspaceState::setSummaryEnabled(bool enabled)
{
    // Stored before anything else because summarizeLibrary returns early while
    // settings.summaryEnabled() is false.
    settings.defaults()->setBool("Workspace.summary.enabled", enabled);
    summaryEnabledUI.set(enabled);
    if (!enabled) {
        auto service = summaries;
        detail::spawnUnheld(main_, unheldTasks_, service->cancelAll(std::nullopt), service);
        // The working marks go at once, without waiting for the spawned cancellation to finish.
        summaryWorking.set({});
    } else {
        summarizeLibrary();
    }
    refreshSummaryAvailability();
}

void WorkspaceState::setSummaryProvider(SettingsStore::SummaryProviderChoice choice)
{
    settings.defaults()->setString("Workspace.summary.provider", rawValue(choice));
    refreshSummaryAvailability();
}

void WorkspaceState::saveSummaryEndpoint(const std::string& baseURL, const std::string& model)
{
    settings.defaults()->setString("Workspace.summary.remoteBaseURL", baseURL);
    settings.defaults()->setString("Workspace.summary.remoteModel", model);
    refreshSummaryAvailability();
}

void WorkspaceState::setOutboundAuthorized(bool authorized)
{
    settings.defaults()->setBool("Workspace.summary.outboundAuthorized", authorized);
    // The saved flag and the shared authorization object must change together. Availability is
    // asked for after both, so that the answer can reflect the new permission.
    outboundAuthorization->setAuthorized(authorized);
    refreshSummaryAvailability();
}

void WorkspaceState::saveSummaryPreferences(const std::string& language, std::int64_t lengthLower,
                                            std::int64_t lengthUpper)
{
    settings.defaults()->setString("Workspace.summary.language", language);
    settings.defaults()->setInteger("Workspace.summary.lengthLower", lengthLower);
    settings.defaults()->setInteger("Workspace.summary.lengthUpper", lengthUpper);
}

CredentialWipeReport WorkspaceState::setSummaryCredentialMode(SettingsStore::CredentialMode mode)
{
    settings.defaults()->setString("Workspace.summary.credentialMode",
                                   mode == SettingsStore::CredentialMode::session ? "session" : "keychain");
    // The switch comes before the presence check because storedSecretPresent asks the active
    // store, and the mode may decide which store that is.
    auto report = credentials->setMode(mode);
    refreshCredentialPresence();
    refreshSummaryAvailability();
    return report;
}

void WorkspaceState::refreshCredentialPresence()
{
    credentialPresence_.summaryAPIKey = storedSecretPresent(*credentials, summaryAPIKeyCredential());
    credentialPresence_.syncToken = storedSecretPresent(*credentials, syncTokenCredential());
    credentialPresence_.starsToken = storedSecretPresent(*credentials, starsTokenCredential());
}

// Returns nothing on success and otherwise a text to show. Input that is blank after trimming is
// answered with blankAnswer and leaves the stored secret alone: "  \n" trims to "" and never
// reaches save().
std::optional<std::string> WorkspaceState::saveCredential(const CredentialKey& key, const std::string& entered,
                                                          std::string_view blankAnswer)
{
    const std::string_view trimmed = detail::trimmedWhitespaceAndNewlines(entered);
    if (trimmed.empty()) return std::string(blankAnswer);
    auto saved = credentials->activeStore()->save(trimmed, key.service, key.account);
    // Runs before the error check, so the flags match the store even when saving failed.
    refreshCredentialPresence();
    if (!saved.ok()) return saved.error().description();
    return std::nullopt;
}

std::optional<std::string> WorkspaceState::saveSummaryAPIKey(const std::string& entered)
{
    auto failure = saveCredential(summaryAPIKeyCredential(), entered, "密钥为空。");
    // Availability is asked for again only after a successful save; a blank or failed entry
    // changed nothing it could depend on.
    if (!failure) refreshSummaryAvailability();
    return failure;
}

std::optional<std::string> WorkspaceState::saveSyncToken(const std::string& entered)
{
    return saveCredential(syncTokenCredential(), entered, "令牌为空。");
}

std::optional<std::string> WorkspaceState::saveStarsToken(const std::string& entered)
{
    return saveCredential(starsTokenCredential(), entered, "令牌为空。");
}

std::optional<std::string> WorkspaceState::deleteSummaryAPIKey()
{
    const auto key = summaryAPIKeyCredential();
    auto removed = credentials->remove(key.service, key.account);
    // The flags are read back even if the removal failed, so a key that is still stored keeps
    // showing as present.
    refreshCredentialPresence();
    if (!removed.ok()) return removed.error().description();
    refreshSummaryAvailability();
    return std::nullopt;
}

void WorkspaceState::loadStoredSettings()
{
    starsUsername.set(settings.defaults()->stringValue("Workspace.stars.username").value_or(""));
    summaryEnabledUI.set(settings.summaryEnabled());
    mediaIndexingEnabledUI.set(settings.mediaIndexingEnabled());
    mediaCaptionEnabledUI.set(settings.captionIndexingEnabled());
    syncEnabledUI.set(settings.syncEnabled());
    syncAutomaticUI.set(settings.syncAutomatic());
    refreshCredentialPresence();

    // Cancels the loop of an earlier call first, so that two loops do not apply events to the same
    // state.
    summaryEventTask.cancel();
    auto stream = summaries->events();
    // The lambda captures nothing and takes its inputs as coroutine parameters. The closure is
    // gone once this function returns, while the coroutine frame keeps its parameters.
    auto loop = [](std::weak_ptr<WorkspaceState> weak,
                   std::shared_ptr<SummaryService::EventStream> events) -> asio::awaitable<void> {
        std::size_t dropped = 0;
        while (auto event = co_await events->next()) {
            auto state = weak.lock();
            if (!state) co_return;
            // The events already waiting go in the same update.
            std::vector<SummaryProgressEvent> burst{std::move(*event)};
            while (auto waiting = events->tryNext()) burst.push_back(std::move(*waiting));
            state->applySummaryEvents(burst);
            if (events->droppedCount() != dropped) {
                // Events were lost while this loop fell behind.
                dropped = events->droppedCount();
                auto service = state->summaries;
                // Drops the strong reference before waiting, so this loop does not keep the
                // workspace alive during the catch-up. The weak pointer is locked again
                // afterwards.
                state.reset();
                co_await catchUpSummaries(weak, std::move(service));
                state = weak.lock();
                if (!state) co_return;
            }
            // One progress query for the whole burst: it reads every cached
            // summary of the library, and asked after the burst's last event
            // it answers for all of them. Events that come meanwhile make the
            // next burst, with a query of their own.
            if (auto root = state->libraryIdentity->rootPath()) {
                state->refreshSummaryLibraryProgress(*root);
            } else {
                state->summaryLibraryProgress.set(std::nullopt);
            }
        }
    };
    summaryEventTask = concurrency::spawnTask(main_.executor(), loop(weak_from_this(), stream),
                                              [stream](concurrency::TaskOutcome<void>) { stream->finish(); });
}

}  // namespace sorvane::workspace
