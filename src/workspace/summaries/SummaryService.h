#pragma once

#include "platform/concurrency/Actor.h"
#include "platform/concurrency/NewestStream.h"
#include "platform/concurrency/TaskHandle.h"
#include "workspace/library/CredentialStore.h"
#include "workspace/summaries/LocalSummaryRuntimeRegistry.h"
#include "workspace/summaries/OutboundContentAuthorization.h"
#include "workspace/summaries/RemoteSummaryProvider.h"
#include "workspace/summaries/SummaryCacheStore.h"
#include "workspace/summaries/SummaryConfiguration.h"
#include "workspace/summaries/SummaryDocumentSource.h"
#include "workspace/summaries/SummaryHTTPTransport.h"
#include "workspace/summaries/SummaryStatus.h"
#include "workspace/summaries/SummaryTimestamp.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/steady_timer.hpp>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

namespace sorvane::workspace {

/// What a provider made of one document: a generated text with its origin,
/// or why no provider could be used.
struct SummaryGenerationOutcome {
    struct Generated {
        std::string text;  // trimmed, never empty
        SummaryOrigin origin;
    };
    struct Unavailable {
        SummaryUnavailableReason reason;
    };
    std::variant<Generated, Unavailable> value;
};

/// The one object through which the workspace asks for document summaries.
/// Every requested document gets a background task on the service that reads
/// its text, reuses a matching cached summary silently, imports one its
/// author wrote, or generates one while holding one of a limited number of
/// generation slots, and reports each step as an event. A cache hit sends
/// upToDate for a document asked for on its own (requestSummary), nothing for
/// one of requestSummaries; readers that need the outcome ask status(). Each event stream keeps
/// the newest 64 events its reader has not taken.
///
/// An actor: its state is touched only on its strand; every operation
/// resumes the caller on its own executor. A service held by a shared_ptr is
/// kept alive by each of its document tasks until that task has ended, so its
/// owner may let go of it at any time; an owner that holds it otherwise keeps
/// it alive until its tasks have ended (cancelAll() and let the executor drain).
class SummaryService : public concurrency::Actor, public std::enable_shared_from_this<SummaryService> {
public:
    using EventStream = concurrency::NewestStream<SummaryProgressEvent>;

    struct Dependencies {
        std::shared_ptr<SummaryCacheStore> cache;
        std::shared_ptr<SummaryDocumentSource> documentSource;
        std::shared_ptr<const OutboundContentAuthorizing> outboundAuthorization;
        std::shared_ptr<CredentialStore> credentialStore;
        std::shared_ptr<SummaryHTTPTransport> remoteTransport;
        /// The application passes the shared registry; it must outlive the service.
        LocalSummaryRuntimeRegistry* localRuntimeRegistry = nullptr;
        /// Asked afresh for every document; callable from any thread.
        std::function<SummaryServiceConfiguration()> configuration;
        /// The creation time of new summaries.
        std::function<SummaryTimestamp()> clock;
    };

    static constexpr std::size_t kEventBuffer = 64;

    explicit SummaryService(Dependencies dependencies);
    SummaryService(Dependencies dependencies, asio::any_io_executor base);
    /// Ends every open event stream.
    ~SummaryService();

    /// Starts work on the document unless it already has a task, in which
    /// case another run follows once that task has ended uncancelled; clears
    /// its recorded failure either way. The task's end is always told, a
    /// cache hit as upToDate.
    asio::awaitable<void> requestSummary(SummaryDocument document);
    asio::awaitable<void> requestSummaries(std::vector<SummaryDocument> documents);
    asio::awaitable<void> retrySummary(SummaryDocument document) { return requestSummary(std::move(document)); }
    /// Cancels the document's task; its entry stays until the task has ended.
    asio::awaitable<void> cancelSummary(SummaryDocument document);
    /// Cancels every task of another library (every task without one).
    asio::awaitable<void> cancelAll(std::optional<std::string> exceptLibrary);
    /// Restricts work to one library (any without one), cancels the others'
    /// tasks and sends activeLibraryChanged.
    asio::awaitable<void> setActiveLibrary(std::optional<std::string> libraryID);
    /// Cancels and forgets everything of the library, its cache included.
    asio::awaitable<void> removeLibrary(std::string libraryID);
    asio::awaitable<bool> hasActiveTask(SummaryDocument document);

    asio::awaitable<SummaryResult<std::vector<std::string>, RemoteSummaryError>> remoteModelIDs();
    asio::awaitable<SummaryResult<RemoteSummaryProvider::ConnectionCheck, RemoteSummaryError>> checkRemoteConnection();

    /// A new stream of the events sent from now on. Any thread. The stream
    /// is dropped from the service once its reader lets go of it.
    std::shared_ptr<EventStream> events();

    asio::awaitable<SummaryStatus> status(SummaryDocument document);
    asio::awaitable<std::optional<DocumentSummary>> summary(SummaryDocument document);
    asio::awaitable<std::unordered_map<SummaryDocument, SummaryStatus>> statuses(std::string libraryID);
    asio::awaitable<SummaryLibraryProgress> libraryProgress(std::string libraryID);
    asio::awaitable<std::vector<DocumentSummary>> summaries(std::string libraryID);
    asio::awaitable<SummaryAvailability> availability();

    /// The fingerprint of the settings that generated summaries are made with.
    asio::awaitable<std::string> configurationFingerprint(SummaryServiceConfiguration configuration);

private:
    // The end of a run or of a step that ends it.
    struct RunCancelled {};
    struct RunUnknownError {};
    using GenerationResult = std::variant<SummaryGenerationOutcome, SummaryFailure, RunCancelled, RunUnknownError>;

    void startTask(const SummaryDocument& document);
    void cancelAllOnStrand(const std::optional<std::string>& exceptLibrary);
    void emit(SummaryProgressEvent event);
    bool isCancelled(const SummaryDocument& document, const std::stop_token& stop) const;

    asio::awaitable<void> requestOnActor(std::vector<SummaryDocument> documents, bool tellCacheHit);
    asio::awaitable<void> cancelOnActor(SummaryDocument document);
    asio::awaitable<void> cancelAllOnActor(std::optional<std::string> exceptLibrary);
    asio::awaitable<void> setActiveLibraryOnActor(std::optional<std::string> libraryID);
    asio::awaitable<void> removeLibraryOnActor(std::string libraryID);
    asio::awaitable<bool> hasActiveTaskOnActor(SummaryDocument document);
    asio::awaitable<SummaryResult<std::vector<std::string>, RemoteSummaryError>> remoteModelIDsOnActor();
    asio::awaitable<SummaryResult<RemoteSummaryProvider::ConnectionCheck, RemoteSummaryError>> checkRemoteConnectionOnActor();
    asio::awaitable<SummaryStatus> statusOnActor(SummaryDocument document);
    asio::awaitable<std::unordered_map<SummaryDocument, SummaryStatus>> statusesOnActor(std::string libraryID);
    asio::awaitable<SummaryLibraryProgress> libraryProgressOnActor(std::string libraryID);
    asio::awaitable<SummaryAvailability> availabilityOnActor();
    asio::awaitable<std::string> fingerprintOnActor(SummaryServiceConfiguration configuration);

    bool hasAPIKey(const RemoteSummaryProviderConfiguration& remote) const;
    asio::awaitable<SummaryUnavailableReason> unavailableReason();
    asio::awaitable<LocalSummaryRuntimeRegistry::Runtime> currentRuntime();

    // The pipeline of one document.
    asio::awaitable<void> process(SummaryDocument document, std::stop_token stop);
    asio::awaitable<bool> importStillMatches(std::optional<DocumentSummary> cached, SummaryDocument document);
    asio::awaitable<void> acquireSlot();
    void releaseSlot();

    // Provider choice and generation.
    asio::awaitable<GenerationResult> generateSummary(std::string text, SummaryServiceConfiguration configuration,
                                                      SummaryDocument document, std::stop_token stop);
    asio::awaitable<GenerationResult> generateLocally(LocalSummaryRuntimeRegistry::Runtime runtime, std::string text,
                                                      SummaryGenerationConfig generation, SummaryDocument document,
                                                      std::stop_token stop);
    asio::awaitable<GenerationResult> generateRemotely(std::string text, SummaryServiceConfiguration configuration,
                                                       SummaryDocument document, std::stop_token stop);

    Dependencies deps_;
    std::unordered_map<SummaryDocument, concurrency::TaskHandle> activeTasks_;
    std::unordered_set<SummaryDocument> generating_;
    std::unordered_map<SummaryDocument, SummaryFailure> failures_;
    // Active tasks whose cache hit is told (someone shows them as working).
    std::unordered_set<SummaryDocument> tellCacheHit_;
    // Active tasks asked for again while they ran: the text may have changed
    // after the run read it, so another run follows.
    std::unordered_set<SummaryDocument> askedAgain_;
    std::int64_t runningGenerations_ = 0;
    std::deque<std::shared_ptr<asio::steady_timer>> slotWaiters_;
    std::optional<std::string> activeLibraryID_;

    mutable std::mutex streamsLock_;
    std::map<std::uint64_t, std::weak_ptr<EventStream>> eventStreams_;
    std::uint64_t nextStream_ = 0;
};

}  // namespace sorvane::workspace
