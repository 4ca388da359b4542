#pragma once

#include "workspace/semantic/SemanticEmbeddingProviding.h"
#include "workspace/semantic/SemanticError.h"
#include "workspace/semantic/SemanticIndexConfiguration.h"
#include "workspace/semantic/SemanticIndexValues.h"
#include "workspace/semantic/SemanticVectorStore.h"

#include "platform/concurrency/Actor.h"
#include "platform/concurrency/NewestStream.h"

#include <asio/awaitable.hpp>

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace sorvane::workspace {

/// The semantic index of one library: an actor owning the vector store of the
/// current embedding model, the provider and the configuration.
///
/// Writers and integrity checks take one write turn, strictly in arrival order
/// and held across their suspension points; counts (and searches) do not.
/// `setProvider` and `close` raise the generation before they wait for the
/// turn, so the holder stops with `superseded` at its next cancellation check.
/// Every operation runs on the actor's strand and resumes the caller on its
/// own executor; the actor must outlive every operation it was given.
class SemanticIndexActor : public concurrency::Actor {
public:
    using ProgressStream = concurrency::NewestStream<SemanticIndexProgress>;
    using Provider = std::shared_ptr<SemanticEmbeddingProviding>;

    /// The holder's identity, from `beginOperation`.
    struct Turn {
        SemanticOperationID operationID;
        std::int64_t generation = 0;
    };

    /// Makes the index of `libraryID` (trimmed; 1 to 1024 characters) under
    /// `databaseDirectory`. With a provider, reads its descriptor (a failure is
    /// `providerUnavailable` with its text) and opens the store (its error
    /// unchanged); without one the index starts without a store. Runs on the
    /// caller's executor; `base` is the executor under the actor's strand.
    static asio::awaitable<SemanticResult<std::unique_ptr<SemanticIndexActor>>> create(
        std::filesystem::path databaseDirectory, std::string libraryID, Provider provider,
        SemanticIndexConfiguration configuration = SemanticIndexConfiguration::defaultConfiguration(),
        std::optional<asio::any_io_executor> base = std::nullopt);

    /// Releases the store (closing its connection) without ending streams.
    ~SemanticIndexActor();

    const std::string& libraryID() const { return libraryID_; }
    const SemanticIndexConfiguration& configuration() const { return configuration_; }

    // ---- Lifecycle ----------------------------------------------------------

    /// Replaces the provider (none: no store). Supersedes the turn holder,
    /// waits for the turn, closes the old store and opens the new model's.
    /// `closed` after close, also when a close took the turn first; a failing
    /// descriptor changes nothing; a store that fails to open leaves the new
    /// provider without a store.
    asio::awaitable<SemanticStatus> setProvider(Provider provider);
    /// Supersedes the holder, waits for the turn and closes the store for
    /// good. Never fails; a second call returns at once.
    asio::awaitable<void> close();

    /// The open store's file.
    asio::awaitable<std::optional<std::filesystem::path>> databaseURL();
    asio::awaitable<std::optional<SemanticEmbeddingModelDescriptor>> currentDescriptor();

    // ---- Writes -------------------------------------------------------------------

    /// Brings the given records' documents up to date: unchanged ones are
    /// skipped, moved or renamed ones get new metadata, ones without chunks
    /// are deleted, and the rest are embedded in batches of
    /// `embeddingBatchSize` texts across records, each document written as
    /// soon as all its chunks have vectors. Records are validated first (the
    /// first failure is returned before the turn is taken); every later
    /// failure ends the call, keeping what was written. Publishes `indexing`
    /// progress at the start and per written document, `idle` at the end.
    asio::awaitable<SemanticResult<SemanticIndexUpdateResult>> upsert(std::vector<SearchRecord> records);
    /// Deletes the documents of `ids`; the number that existed.
    asio::awaitable<SemanticResult<std::int64_t>> remove(std::vector<std::string> ids);
    /// Deletes every document.
    asio::awaitable<SemanticStatus> removeAllDocuments();

    // ---- Search ---------------------------------------------------------------------

    /// Embeds the trimmed query (at most `maxQueryCharacters` characters) and
    /// scans the stored chunks: under `relevance` the best `scanTopChunks`
    /// chunks, under any other sort every document's best chunk. One hit per
    /// document with its most similar chunk, ordered by `sort`, one page of
    /// `limit` (clamped to 1...200) from `offset` (negative: 0). A blank query
    /// gives the empty response without embedding. Without the turn; a
    /// provider change or close while the query is embedded gives
    /// `superseded` or `closed`.
    asio::awaitable<SemanticResult<SemanticSearchResponse>> search(std::string query, std::optional<SearchFilter> filter,
                                                                   SearchSort sort, std::int64_t limit, std::int64_t offset);

    // ---- Counts and integrity -------------------------------------------------

    /// Without the turn. `closed` after close; "no embedding provider
    /// configured" without a store.
    asio::awaitable<SemanticResult<std::int64_t>> documentCount();
    asio::awaitable<SemanticResult<std::int64_t>> chunkCount();
    /// The ids of the stored documents; same failures as the counts.
    asio::awaitable<SemanticResult<std::vector<std::string>>> documentIDs();
    /// With the turn and one cancellation check before the store's report.
    asio::awaitable<SemanticStatus> checkIntegrity(bool deep);

    // ---- Progress and cancellation ----------------------------------------------

    /// A new stream that keeps the newest 32 values and starts with the latest
    /// one, if any. The actor never ends it; dropping it unsubscribes.
    asio::awaitable<std::shared_ptr<ProgressStream>> progressUpdates();
    asio::awaitable<std::optional<SemanticIndexProgress>> latestProgress();
    /// Asks the turn holder, or else the next operation to take the turn, to
    /// stop at its next cancellation check. Neither waits nor interrupts.
    asio::awaitable<void> cancelCurrentOperation();

    // ---- The write turn (the protocol every writer follows) -------------------

    /// Returns once the caller holds the turn: at once when free, else when
    /// handed over in arrival order. Never fails. Every caller ends with
    /// exactly one `endOperation`.
    asio::awaitable<Turn> beginOperation();
    /// Hands the turn to the oldest waiter, or frees it.
    asio::awaitable<void> endOperation();
    /// `closed`, `superseded` (generation changed), `cancelled` (asked for
    /// this operation, or the calling task cancelled), in that order.
    asio::awaitable<SemanticStatus> checkCancellation(std::int64_t generation, SemanticOperationID operationID);
    /// Records the value as the latest and sends it to every open stream.
    asio::awaitable<void> publishProgress(SemanticIndexProgress progress);

private:
    struct TurnWaiter;
    struct NextOperation {
        bool operator==(const NextOperation&) const = default;
    };
    using CancelScope = std::variant<SemanticOperationID, NextOperation>;
    struct StoreAccess {
        SemanticVectorStore* store;
        Provider provider;
        SemanticEmbeddingModelDescriptor descriptor;
    };

    SemanticIndexActor(std::filesystem::path databaseDirectory, std::string libraryID,
                       SemanticIndexConfiguration configuration, std::optional<asio::any_io_executor> base);

    // On the strand.
    SemanticResult<StoreAccess> requireStore();
    SemanticStatus openStore(const SemanticEmbeddingModelDescriptor& descriptor);
    asio::awaitable<Turn> beginOnActor();
    void endOnActor();
    asio::awaitable<SemanticStatus> checkOnActor(std::int64_t generation, SemanticOperationID operationID);
    void publishOnActor(const SemanticIndexProgress& progress);

    struct EmbedJob;
    asio::awaitable<SemanticResult<SemanticIndexUpdateResult>> upsertOnActor(std::vector<SearchRecord> records);
    asio::awaitable<SemanticResult<SemanticIndexUpdateResult>> indexRecords(const std::vector<SearchRecord>& records, Turn turn);
    asio::awaitable<SemanticResult<std::int64_t>> removeOnActor(std::vector<std::string> ids, bool all);
    asio::awaitable<SemanticResult<SemanticSearchResponse>> searchOnActor(std::string query, std::optional<SearchFilter> filter,
                                                                          SearchSort sort, std::int64_t limit, std::int64_t offset);
    static asio::awaitable<void> yieldToActor();

    asio::awaitable<SemanticStatus> setProviderOnActor(Provider provider);
    asio::awaitable<void> closeOnActor();
    asio::awaitable<std::optional<std::filesystem::path>> databaseURLOnActor();
    asio::awaitable<std::optional<SemanticEmbeddingModelDescriptor>> currentDescriptorOnActor();
    asio::awaitable<SemanticResult<std::int64_t>> countOnActor(bool chunks);
    asio::awaitable<SemanticResult<std::vector<std::string>>> documentIDsOnActor();
    asio::awaitable<SemanticStatus> checkIntegrityOnActor(bool deep);
    asio::awaitable<std::shared_ptr<ProgressStream>> progressUpdatesOnActor();
    asio::awaitable<std::optional<SemanticIndexProgress>> latestProgressOnActor();
    asio::awaitable<void> cancelCurrentOperationOnActor();
    asio::awaitable<void> endOperationOnActor();
    asio::awaitable<void> publishProgressOnActor(SemanticIndexProgress progress);

    const std::filesystem::path databaseDirectory_;
    const std::string libraryID_;
    const SemanticIndexConfiguration configuration_;
    Provider provider_;
    std::optional<SemanticEmbeddingModelDescriptor> descriptor_;
    std::unique_ptr<SemanticVectorStore> store_;
    bool closed_ = false;
    std::int64_t generation_ = 0;
    std::optional<CancelScope> cancelScope_;
    bool operationActive_ = false;
    std::optional<SemanticOperationID> activeOperationID_;
    std::deque<std::unique_ptr<TurnWaiter>> operationWaiters_;
    std::map<std::string, std::weak_ptr<ProgressStream>> progressContinuations_;
    std::optional<SemanticIndexProgress> latestProgressValue_;
};

}  // namespace sorvane::workspace
