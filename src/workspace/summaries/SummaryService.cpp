#include "workspace/summaries/SummaryService.h"

#include "workspace/summaries/detail/SummaryText.h"

namespace sorvane::workspace {

SummaryService::SummaryService(Dependencies dependencies) : deps_(std::move(dependencies)) {}

SummaryService::SummaryService(Dependencies dependencies, asio::any_io_executor base)
    : Actor(std::move(base)), deps_(std::move(dependencies))
{
}

SummaryService::~SummaryService()
{
    std::lock_guard guard(streamsLock_);
    for (auto& [key, weak] : eventStreams_) {
        if (auto stream = weak.lock()) stream->finish();
    }
}

// Requests and cancellation ---------------------------------------------------

asio::awaitable<void> SummaryService::requestSummary(SummaryDocument document)
{
    std::vector<SummaryDocument> one{std::move(document)};
    return call(requestOnActor(std::move(one), true));
}

asio::awaitable<void> SummaryService::requestSummaries(std::vector<SummaryDocument> documents)
{
    return call(requestOnActor(std::move(documents), false));
}

asio::awaitable<void> SummaryService::requestOnActor(std::vector<SummaryDocument> documents, bool tellCacheHit)
{
    for (const auto& document : documents) {
        failures_.erase(document);
        if (tellCacheHit) tellCacheHit_.insert(document);
        if (activeTasks_.contains(document)) {
            askedAgain_.insert(document);
            continue;
        }
        startTask(document);
    }
    co_return;
}

void SummaryService::startTask(const SummaryDocument& document)
{
    auto body = [this, document](std::stop_token stop) { return process(document, std::move(stop)); };
    // The pipeline removes the task's entry itself when it ends. The task
    // holds the service until then: its owner may let go of it meanwhile.
    auto done = [keep = weak_from_this().lock()](concurrency::TaskOutcome<void>) {};
    activeTasks_.emplace(document, concurrency::spawnTask(executor(), std::move(body), std::move(done)));
}

asio::awaitable<void> SummaryService::cancelSummary(SummaryDocument document)
{
    return call(cancelOnActor(std::move(document)));
}

asio::awaitable<void> SummaryService::cancelOnActor(SummaryDocument document)
{
    if (auto found = activeTasks_.find(document); found != activeTasks_.end()) found->second.cancel();
    askedAgain_.erase(document);
    co_return;
}

asio::awaitable<void> SummaryService::cancelAll(std::optional<std::string> exceptLibrary)
{
    return call(cancelAllOnActor(std::move(exceptLibrary)));
}

asio::awaitable<void> SummaryService::cancelAllOnActor(std::optional<std::string> exceptLibrary)
{
    cancelAllOnStrand(exceptLibrary);
    co_return;
}

void SummaryService::cancelAllOnStrand(const std::optional<std::string>& exceptLibrary)
{
    const std::optional<std::string> kept = exceptLibrary ? std::optional(detail::nfc(*exceptLibrary)) : std::nullopt;
    for (auto& [document, task] : activeTasks_) {
        if (kept && detail::nfc(document.libraryID) == *kept) continue;
        task.cancel();
        askedAgain_.erase(document);
    }
}

asio::awaitable<void> SummaryService::setActiveLibrary(std::optional<std::string> libraryID)
{
    return call(setActiveLibraryOnActor(std::move(libraryID)));
}

asio::awaitable<void> SummaryService::setActiveLibraryOnActor(std::optional<std::string> libraryID)
{
    activeLibraryID_ = libraryID;
    cancelAllOnStrand(libraryID);
    emit({SummaryProgressEvent::ActiveLibraryChanged{std::move(libraryID)}});
    co_return;
}

asio::awaitable<void> SummaryService::removeLibrary(std::string libraryID)
{
    return call(removeLibraryOnActor(std::move(libraryID)));
}

asio::awaitable<void> SummaryService::removeLibraryOnActor(std::string libraryID)
{
    const std::string library = detail::nfc(libraryID);
    for (auto& [document, task] : activeTasks_) {
        if (detail::nfc(document.libraryID) == library) {
            task.cancel();
            askedAgain_.erase(document);
        }
    }
    std::erase_if(failures_, [&](const auto& entry) { return detail::nfc(entry.first.libraryID) == library; });
    co_await deps_.cache->removeLibrary(std::move(libraryID));
}

asio::awaitable<bool> SummaryService::hasActiveTask(SummaryDocument document)
{
    return call(hasActiveTaskOnActor(std::move(document)));
}

asio::awaitable<bool> SummaryService::hasActiveTaskOnActor(SummaryDocument document)
{
    co_return activeTasks_.contains(document);
}

// Events ------------------------------------------------------------------

std::shared_ptr<SummaryService::EventStream> SummaryService::events()
{
    auto stream = std::make_shared<EventStream>(kEventBuffer);
    std::lock_guard guard(streamsLock_);
    eventStreams_.emplace(nextStream_++, stream);
    return stream;
}

void SummaryService::emit(SummaryProgressEvent event)
{
    std::vector<std::shared_ptr<EventStream>> open;
    {
        std::lock_guard guard(streamsLock_);
        for (auto entry = eventStreams_.begin(); entry != eventStreams_.end();) {
            if (auto stream = entry->second.lock()) {
                open.push_back(std::move(stream));
                ++entry;
            } else {
                entry = eventStreams_.erase(entry);  // its reader has gone
            }
        }
    }
    for (auto& stream : open) stream->push(event);
}

// Statuses ------------------------------------------------------------------

asio::awaitable<SummaryStatus> SummaryService::status(SummaryDocument document)
{
    return call(statusOnActor(std::move(document)));
}

asio::awaitable<SummaryStatus> SummaryService::statusOnActor(SummaryDocument document)
{
    if (generating_.contains(document)) co_return SummaryStatus{SummaryStatus::InProgress{SummaryProgressPhase::generating}};
    if (activeTasks_.contains(document)) co_return SummaryStatus{SummaryStatus::InProgress{SummaryProgressPhase::queued}};
    if (auto found = failures_.find(document); found != failures_.end()) {
        co_return SummaryStatus{SummaryStatus::Failed{found->second}};
    }
    if (auto cached = co_await deps_.cache->summary(document)) co_return SummaryStatus{SummaryStatus::Ready{std::move(*cached)}};
    const SummaryUnavailableReason reason = co_await unavailableReason();
    co_return SummaryStatus{SummaryStatus::Missing{reason}};
}

asio::awaitable<std::optional<DocumentSummary>> SummaryService::summary(SummaryDocument document)
{
    return deps_.cache->summary(std::move(document));
}

asio::awaitable<std::unordered_map<SummaryDocument, SummaryStatus>> SummaryService::statuses(std::string libraryID)
{
    return call(statusesOnActor(std::move(libraryID)));
}

asio::awaitable<std::unordered_map<SummaryDocument, SummaryStatus>> SummaryService::statusesOnActor(std::string libraryID)
{
    std::unordered_map<SummaryDocument, SummaryStatus> result;
    const std::string library = detail::nfc(libraryID);
    auto cached = co_await deps_.cache->summaries(libraryID);
    for (auto& summary : cached) {
        const SummaryDocument document = summary.document();
        if (generating_.contains(document)) {
            result.emplace(document, SummaryStatus{SummaryStatus::InProgress{SummaryProgressPhase::generating}});
        } else if (activeTasks_.contains(document)) {
            result.emplace(document, SummaryStatus{SummaryStatus::InProgress{SummaryProgressPhase::queued}});
        } else if (auto failed = failures_.find(document); failed != failures_.end()) {
            result.emplace(document, SummaryStatus{SummaryStatus::Failed{failed->second}});
        } else {
            result.emplace(document, SummaryStatus{SummaryStatus::Ready{std::move(summary)}});
        }
    }
    for (const auto& [document, failure] : failures_) {
        if (detail::nfc(document.libraryID) == library && !result.contains(document)) {
            result.emplace(document, SummaryStatus{SummaryStatus::Failed{failure}});
        }
    }
    for (const auto& [document, task] : activeTasks_) {
        if (detail::nfc(document.libraryID) != library || result.contains(document)) continue;
        const auto phase = generating_.contains(document) ? SummaryProgressPhase::generating : SummaryProgressPhase::queued;
        result.emplace(document, SummaryStatus{SummaryStatus::InProgress{phase}});
    }
    co_return result;
}

asio::awaitable<SummaryLibraryProgress> SummaryService::libraryProgress(std::string libraryID)
{
    return call(libraryProgressOnActor(std::move(libraryID)));
}

asio::awaitable<SummaryLibraryProgress> SummaryService::libraryProgressOnActor(std::string libraryID)
{
    SummaryLibraryProgress progress;
    const auto all = co_await statusesOnActor(std::move(libraryID));
    for (const auto& [document, status] : all) {
        if (const auto* running = std::get_if<SummaryStatus::InProgress>(&status.value)) {
            (running->phase == SummaryProgressPhase::queued ? progress.pending : progress.running) += 1;
        } else if (std::holds_alternative<SummaryStatus::Ready>(status.value)) {
            ++progress.ready;
        } else if (std::holds_alternative<SummaryStatus::Failed>(status.value)) {
            ++progress.failed;
        }
    }
    co_return progress;
}

asio::awaitable<std::vector<DocumentSummary>> SummaryService::summaries(std::string libraryID)
{
    return deps_.cache->summaries(std::move(libraryID));
}

// Availability ----------------------------------------------------------------

asio::awaitable<LocalSummaryRuntimeRegistry::Runtime> SummaryService::currentRuntime()
{
    if (!deps_.localRuntimeRegistry) co_return nullptr;
    co_return co_await deps_.localRuntimeRegistry->current();
}

bool SummaryService::hasAPIKey(const RemoteSummaryProviderConfiguration& remote) const
{
    // A failing store counts as holding no key; its error is not reported here.
    const CredentialLoad loaded = deps_.credentialStore->load(remote.credentialKey.service, remote.credentialKey.account);
    return loaded.ok() && loaded.value() && !loaded.value()->empty();
}

asio::awaitable<SummaryAvailability> SummaryService::availability()
{
    return call(availabilityOnActor());
}

asio::awaitable<SummaryAvailability> SummaryService::availabilityOnActor()
{
    const SummaryServiceConfiguration configuration = deps_.configuration();
    SummaryAvailability availability;
    availability.localRuntimeRegistered = (co_await currentRuntime()) != nullptr;
    availability.remoteConfigured = configuration.remote.has_value();
    availability.remoteAPIKeyPresent = configuration.remote && hasAPIKey(*configuration.remote);
    availability.remoteAuthorized = deps_.outboundAuthorization->isAuthorized();
    co_return availability;
}

asio::awaitable<SummaryUnavailableReason> SummaryService::unavailableReason()
{
    const SummaryServiceConfiguration configuration = deps_.configuration();
    const auto selection = configuration.generation.providerSelection;
    if (selection != SummaryProviderSelection::remoteOnly) {
        const bool registered = (co_await currentRuntime()) != nullptr;
        if (registered) co_return SummaryUnavailableReason::neverRequested;
        if (selection == SummaryProviderSelection::localOnly) co_return SummaryUnavailableReason::localRuntimeNotRegistered;
        if (!configuration.remote) co_return SummaryUnavailableReason::noProviderAvailable;
    } else if (!configuration.remote) {
        co_return SummaryUnavailableReason::remoteNotConfigured;
    }
    if (!hasAPIKey(*configuration.remote)) co_return SummaryUnavailableReason::remoteMissingAPIKey;
    if (!deps_.outboundAuthorization->isAuthorized()) co_return SummaryUnavailableReason::remoteNotAuthorized;
    co_return SummaryUnavailableReason::neverRequested;
}

// Remote model list -------------------------------------------------------------

namespace {

SummaryFailure remoteNotConfigured()
{
    return {SummaryFailureCode::remoteNotConfigured, "尚未配置远端摘要服务（API 地址或模型）。"};
}

}  // namespace

asio::awaitable<SummaryResult<std::vector<std::string>, RemoteSummaryError>> SummaryService::remoteModelIDs()
{
    return call(remoteModelIDsOnActor());
}

asio::awaitable<SummaryResult<std::vector<std::string>, RemoteSummaryError>> SummaryService::remoteModelIDsOnActor()
{
    const SummaryServiceConfiguration configuration = deps_.configuration();
    if (!configuration.remote) co_return RemoteSummaryError(remoteNotConfigured());
    RemoteSummaryProvider provider(deps_.remoteTransport);
    co_return co_await provider.modelIDs(*configuration.remote, deps_.credentialStore);
}

asio::awaitable<SummaryResult<RemoteSummaryProvider::ConnectionCheck, RemoteSummaryError>> SummaryService::checkRemoteConnection()
{
    return call(checkRemoteConnectionOnActor());
}

asio::awaitable<SummaryResult<RemoteSummaryProvider::ConnectionCheck, RemoteSummaryError>>
SummaryService::checkRemoteConnectionOnActor()
{
    const SummaryServiceConfiguration configuration = deps_.configuration();
    if (!configuration.remote) co_return RemoteSummaryError(remoteNotConfigured());
    RemoteSummaryProvider provider(deps_.remoteTransport);
    co_return co_await provider.checkConnection(*configuration.remote, deps_.credentialStore);
}

}  // namespace sorvane::workspace
