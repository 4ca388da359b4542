/*
 * Relays the workspace's index calls to the keyword index, the semantic index or the engine over
 * both. direct() fills a table with one free coroutine per operation; a caller picks an entry,
 * passes the shared pointer with the arguments and awaits the result, which comes back unchanged.
 * Nothing is stored between calls, as the pointer and arguments live in the coroutine's own frame.
 */
#include "workspace/state/IndexServiceCalls.h"

namespace sorvane::workspace {

namespace {

using Calls = IndexServiceCalls;

// Named coroutines, so that each call holds its actor for its whole run.
asio::awaitable<SearchResult<SearchIndexUpdateResult>> upsertOn(Calls::Keyword index, std::vector<SearchRecord> records)
{
    // Awaiting here, instead of returning the index's own awaitable, keeps this frame and its
    // `index` parameter until the operation ends. An asio awaitable starts only when awaited, so a
    // plain return would drop this pointer before the work began.
    co_return co_await index->upsert(std::move(records));
}

asio::awaitable<SearchResult<std::int64_t>> removeOn(Calls::Keyword index, std::vector<std::string> ids)
{
    co_return co_await index->remove(std::move(ids));
}

asio::awaitable<SearchResult<SearchReconcileResult>> reconcileOn(Calls::Keyword index, std::vector<SearchRecord> records)
{
    co_return co_await index->reconcile(std::move(records));
}

asio::awaitable<SearchResult<SearchResponse>> searchOn(Calls::Keyword index, std::string query,
                                                       std::optional<SearchFilter> filter, SearchSort sort,
                                                       std::int64_t limit, std::int64_t offset)
{
    // `limit` and `offset` share one type, so swapping them would still compile. Neither is
    // clamped here: a negative value is passed on as it is.
    co_return co_await index->search(std::move(query), std::move(filter), sort, limit, offset);
}

asio::awaitable<std::shared_ptr<SearchIndexActor::ProgressStream>> progressOf(Calls::Keyword index)
{
    // The hold on the index ends once the stream is handed over, not when the stream itself ends.
    co_return co_await index->progressUpdates();
}

asio::awaitable<void> closeKeyword(Calls::Keyword index) { co_await index->close(); }

asio::awaitable<SemanticStatus> setProviderOn(Calls::Semantic index, SemanticIndexActor::Provider provider)
{
    co_return co_await index->setProvider(std::move(provider));
}

asio::awaitable<SemanticResult<SemanticIndexUpdateResult>> semanticUpsertOn(Calls::Semantic index,
                                                                            std::vector<SearchRecord> records)
{
    co_return co_await index->upsert(std::move(records));
}

asio::awaitable<SemanticResult<std::int64_t>> semanticRemoveOn(Calls::Semantic index, std::vector<std::string> ids)
{
    co_return co_await index->remove(std::move(ids));
}

asio::awaitable<SemanticStatus> semanticRemoveAllOn(Calls::Semantic index)
{
    co_return co_await index->removeAllDocuments();
}

asio::awaitable<SemanticResult<std::vector<std::string>>> semanticDocumentIDsOf(Calls::Semantic index)
{
    co_return co_await index->documentIDs();
}

asio::awaitable<SemanticResult<SemanticSearchResponse>> semanticSearchOn(Calls::Semantic index, std::string query,
                                                                         std::optional<SearchFilter> filter,
                                                                         SearchSort sort, std::int64_t limit,
                                                                         std::int64_t offset)
{
    co_return co_await index->search(std::move(query), std::move(filter), sort, limit, offset);
}

asio::awaitable<void> closeSemantic(Calls::Semantic index) { co_await index->close(); }

asio::awaitable<HybridSearchResponse> hybridSearchOn(Calls::Engine engine, std::string query,
                                                     std::optional<SearchFilter> filter, SearchSort sort,
                                                     std::int64_t limit, std::int64_t offset)
{
    co_return co_await engine->search(std::move(query), std::move(filter), sort, limit, offset);
}

}  // namespace

IndexServiceCalls IndexServiceCalls::direct()
{
    // Each call builds a separate table, so replacing an entry in one leaves others alone. An
    // entry left unset would be an empty std::function, which throws std::bad_function_call when
    // called; a new field therefore needs its line here.
    IndexServiceCalls calls;
    calls.upsert = &upsertOn;
    calls.remove = &removeOn;
    calls.reconcile = &reconcileOn;
    calls.search = &searchOn;
    calls.progressUpdates = &progressOf;
    calls.close = &closeKeyword;
    calls.setProvider = &setProviderOn;
    calls.semanticUpsert = &semanticUpsertOn;
    calls.semanticRemove = &semanticRemoveOn;
    calls.semanticRemoveAll = &semanticRemoveAllOn;
    calls.semanticDocumentIDs = &semanticDocumentIDsOf;
    calls.semanticSearch = &semanticSearchOn;
    calls.semanticClose = &closeSemantic;
    calls.hybridSearch = &hybridSearchOn;
    return calls;
}

}  // namespace sorvane::workspace
