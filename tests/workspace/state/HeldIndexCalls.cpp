/*
 * Puts a recording and parking layer between the workspace state and its index services, so a test
 * decides when a call completes and whether it succeeds. install saves the original functions,
 * then swaps in lambdas that each start a coroutine. Such a coroutine logs its call first, usually
 * waits at gate, and then answers a configured error or forwards to the saved function. gate turns
 * a waiting coroutine into a closure in a queue for its name, and release and unhold empty that
 * queue. The log, failure sets and queues have no lock, so they must stay on one thread. The
 * embedding provider does lock its own list.
 */
#include "HeldIndexCalls.h"

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <cctype>
#include <cmath>

namespace sorvane::workspace::test {

namespace {

using Calls = IndexServiceCalls;
using Held = std::shared_ptr<HeldIndexCalls>;

std::vector<std::string> idsOf(const std::vector<SearchRecord>& records)
{
    std::vector<std::string> ids;
    for (const auto& record : records) ids.push_back(record.id);
    return ids;
}

// Fills the fields by position, so the argument order here must follow the declaration order of
// IndexCall. The limit is left at 0, and a wrapper that wants it logged sets it afterwards.
IndexCall callOf(std::string name, std::vector<std::string> ids = {}, std::string query = {},
                 std::optional<SearchFilter> filter = std::nullopt, std::string libraryID = {})
{
    return {std::move(name), std::move(ids), std::move(query), std::move(filter), std::move(libraryID)};
}

/// Counts a factory call from its start until its answer has reached the
/// main loop, so a test can wait for work that outlives a cancelled task.
struct InFlight {
    // The parameter hides the member of the same name and is empty after the move, so the counter
    // has to be reached through this->held.
    explicit InFlight(Held held) : held(std::move(held)) { ++this->held->factoryCallsInFlight; }
    // Runs on a normal return, on an exception and when a suspended coroutine is destroyed, so the
    // count cannot drift. The member is destroyed only after this body, so the counter still
    // exists here.
    ~InFlight() { --held->factoryCallsInFlight; }
    Held held;
};

// Takes its arguments by value, as the other wrappers do, because the coroutine can stay parked
// long after the caller's own variables are gone.
asio::awaitable<WorkspaceStateDependencies::SearchIndexResult> heldOpen(Held held, std::filesystem::path directory,
                                                                        std::string libraryID)
{
    // Created before the gate, so an open that is still parked already counts as in flight.
    InFlight inFlight(held);
    held->log.push_back(callOf("open", {}, {}, std::nullopt, libraryID));
    co_await held->gate("open");
    // Looked up after the gate, so a test can set or clear the failure while the call is parked
    // and the resumed call obeys the latest setting. The error is wrapped in SearchOpenError here,
    // which is why this wrapper does not use the failure template.
    if (auto failure = held->failures.find("open"); failure != held->failures.end()) {
        co_return WorkspaceStateDependencies::SearchIndexResult(SearchOpenError(failure->second));
    }
    co_return co_await held->inner.openSearchIndex(std::move(directory), std::move(libraryID));
}

// Works like heldOpen, but is failed through semanticFailures, a set of names without errors of
// their own, so the answer is a fixed message.
asio::awaitable<WorkspaceStateDependencies::SemanticIndexResult> heldMakeSemantic(Held held,
                                                                                  std::filesystem::path directory,
                                                                                  std::string libraryID,
                                                                                  SemanticIndexActor::Provider provider)
{
    InFlight inFlight(held);
    held->log.push_back(callOf("makeSemantic", {}, {}, std::nullopt, libraryID));
    co_await held->gate("makeSemantic");
    if (held->semanticFailures.contains("makeSemantic")) co_return SemanticError::fromDescription("refused by the test");
    co_return co_await held->inner.makeSemanticIndex(std::move(directory), std::move(libraryID), std::move(provider));
}

// Builds a wrapper's result type straight from the SearchError stored under the name, or gives
// nullopt when there is none. The wrappers call it after their gate and forward the call only on
// nullopt.
template <class T>
std::optional<T> failure(const Held& held, const std::string& name)
{
    if (auto found = held->failures.find(name); found != held->failures.end()) return T(found->second);
    return std::nullopt;
}

asio::awaitable<SearchResult<SearchIndexUpdateResult>> heldUpsert(Held held, Calls::Keyword index,
                                                                  std::vector<SearchRecord> records)
{
    // The ids are copied out before the records are moved into the real call below. Logging ahead
    // of the gate also lets a test see a call that is still parked.
    held->log.push_back(callOf("upsert", idsOf(records)));
    co_await held->gate("upsert");
    if (auto failed = failure<SearchResult<SearchIndexUpdateResult>>(held, "upsert")) co_return *failed;
    co_return co_await held->innerCalls.upsert(std::move(index), std::move(records));
}

asio::awaitable<SearchResult<std::int64_t>> heldRemove(Held held, Calls::Keyword index, std::vector<std::string> ids)
{
    // Passes a copy of the ids to the log, since the same vector is still needed for the real
    // call.
    held->log.push_back(callOf("remove", ids));
    co_await held->gate("remove");
    if (auto failed = failure<SearchResult<std::int64_t>>(held, "remove")) co_return *failed;
    co_return co_await held->innerCalls.remove(std::move(index), std::move(ids));
}

asio::awaitable<SearchResult<SearchReconcileResult>> heldReconcile(Held held, Calls::Keyword index,
                                                                   std::vector<SearchRecord> records)
{
    held->log.push_back(callOf("reconcile", idsOf(records)));
    co_await held->gate("reconcile");
    if (auto failed = failure<SearchResult<SearchReconcileResult>>(held, "reconcile")) co_return *failed;
    co_return co_await held->innerCalls.reconcile(std::move(index), std::move(records));
}

asio::awaitable<SearchResult<SearchResponse>> heldSearch(Held held, Calls::Keyword index, std::string query,
                                                         std::optional<SearchFilter> filter, SearchSort sort,
                                                         std::int64_t limit, std::int64_t offset)
{
    // The query and filter are copied because the originals are forwarded later. The limit is
    // added by hand; sort and offset are not recorded.
    auto call = callOf("search", {}, query, filter);
    call.limit = limit;
    held->log.push_back(std::move(call));
    co_await held->gate("search");
    if (auto failed = failure<SearchResult<SearchResponse>>(held, "search")) co_return *failed;
    co_return co_await held->innerCalls.search(std::move(index), std::move(query), std::move(filter), sort, limit, offset);
}

// Has no gate, so holding "progress" parks nothing. A stream set by the test is handed out as it
// is, shared by all indexes that ask, and the real index is then not consulted.
asio::awaitable<std::shared_ptr<SearchIndexActor::ProgressStream>> heldProgress(Held held, Calls::Keyword index)
{
    held->log.push_back(callOf("progress"));
    if (held->progressStream) co_return held->progressStream;
    co_return co_await held->innerCalls.progressUpdates(std::move(index));
}

asio::awaitable<void> heldClose(Held held, Calls::Keyword index)
{
    // The library id must be read here, while the index pointer is still owned; the last line
    // moves it away.
    held->log.push_back(callOf("close", {}, {}, std::nullopt, index->libraryID()));
    co_await held->gate("close");
    co_await held->innerCalls.close(std::move(index));
}

// Besides the factory, this is the only wrapper that reads semanticFailures. A refused provider
// never reaches the real index.
asio::awaitable<SemanticStatus> heldSetProvider(Held held, Calls::Semantic index, SemanticIndexActor::Provider provider)
{
    held->log.push_back(callOf("setProvider"));
    co_await held->gate("setProvider");
    if (held->semanticFailures.contains("setProvider")) co_return SemanticError::fromDescription("refused by the test");
    co_return co_await held->innerCalls.setProvider(std::move(index), std::move(provider));
}

// Like the semantic wrappers below it, this one can be held but not failed: it consults neither
// failures nor semanticFailures.
asio::awaitable<SemanticResult<SemanticIndexUpdateResult>> heldSemanticUpsert(Held held, Calls::Semantic index,
                                                                              std::vector<SearchRecord> records)
{
    held->log.push_back(callOf("semanticUpsert", idsOf(records)));
    co_await held->gate("semanticUpsert");
    co_return co_await held->innerCalls.semanticUpsert(std::move(index), std::move(records));
}

asio::awaitable<SemanticResult<std::int64_t>> heldSemanticRemove(Held held, Calls::Semantic index,
                                                                 std::vector<std::string> ids)
{
    held->log.push_back(callOf("semanticRemove", ids));
    co_await held->gate("semanticRemove");
    co_return co_await held->innerCalls.semanticRemove(std::move(index), std::move(ids));
}

asio::awaitable<SemanticStatus> heldSemanticRemoveAll(Held held, Calls::Semantic index)
{
    held->log.push_back(callOf("semanticRemoveAll"));
    co_await held->gate("semanticRemoveAll");
    co_return co_await held->innerCalls.semanticRemoveAll(std::move(index));
}

asio::awaitable<SemanticResult<std::vector<std::string>>> heldSemanticDocumentIDs(Held held, Calls::Semantic index)
{
    held->log.push_back(callOf("semanticDocumentIDs"));
    co_await held->gate("semanticDocumentIDs");
    co_return co_await held->innerCalls.semanticDocumentIDs(std::move(index));
}

// Unlike heldSearch and heldHybridSearch, this leaves the logged limit at 0, so a test cannot read
// the requested limit from a "semanticSearch" entry.
asio::awaitable<SemanticResult<SemanticSearchResponse>> heldSemanticSearch(Held held, Calls::Semantic index,
                                                                           std::string query,
                                                                           std::optional<SearchFilter> filter,
                                                                           SearchSort sort, std::int64_t limit,
                                                                           std::int64_t offset)
{
    held->log.push_back(callOf("semanticSearch", {}, query, filter));
    co_await held->gate("semanticSearch");
    co_return co_await held->innerCalls.semanticSearch(std::move(index), std::move(query), std::move(filter), sort,
                                                       limit, offset);
}

asio::awaitable<void> heldSemanticClose(Held held, Calls::Semantic index)
{
    held->log.push_back(callOf("semanticClose", {}, {}, std::nullopt, index->libraryID()));
    co_await held->gate("semanticClose");
    co_await held->innerCalls.semanticClose(std::move(index));
}

// Logs the query, filter and limit the engine is asked for before parking, so a test can check the
// request without letting the search run.
asio::awaitable<HybridSearchResponse> heldHybridSearch(Held held, Calls::Engine engine, std::string query,
                                                       std::optional<SearchFilter> filter, SearchSort sort,
                                                       std::int64_t limit, std::int64_t offset)
{
    auto call = callOf("hybridSearch", {}, query, filter);
    call.limit = limit;
    held->log.push_back(std::move(call));
    co_await held->gate("hybridSearch");
    co_return co_await held->innerCalls.hybridSearch(std::move(engine), std::move(query), std::move(filter), sort,
                                                     limit, offset);
}

}  // namespace

std::shared_ptr<HeldIndexCalls> HeldIndexCalls::install(WorkspaceStateDependencies& dependencies)
{
    auto held = std::make_shared<HeldIndexCalls>();
    // Both copies must be taken before the assignments below. Taken later, they would contain the
    // wrappers, and a forwarded call would come back to its own wrapper without end. Installing
    // twice on the same dependencies nests the layers, since the second copy then holds the first
    // layer's wrappers.
    held->inner = dependencies;
    held->innerCalls = dependencies.indexCalls;
    // The state and its tasks keep the wrappers alive; the wrappers keep this object.
    dependencies.openSearchIndex = [held](std::filesystem::path directory, std::string libraryID) {
        return heldOpen(held, std::move(directory), std::move(libraryID));
    };
    dependencies.makeSemanticIndex = [held](std::filesystem::path directory, std::string libraryID,
                                            SemanticIndexActor::Provider provider) {
        return heldMakeSemantic(held, std::move(directory), std::move(libraryID), std::move(provider));
    };
    // A reference, so the assignments change the caller's dependencies in place, while innerCalls
    // is a separate copy and keeps the original functions.
    auto& calls = dependencies.indexCalls;
    calls.upsert = [held](Calls::Keyword index, std::vector<SearchRecord> records) {
        return heldUpsert(held, std::move(index), std::move(records));
    };
    calls.remove = [held](Calls::Keyword index, std::vector<std::string> ids) {
        return heldRemove(held, std::move(index), std::move(ids));
    };
    calls.reconcile = [held](Calls::Keyword index, std::vector<SearchRecord> records) {
        return heldReconcile(held, std::move(index), std::move(records));
    };
    calls.search = [held](Calls::Keyword index, std::string query, std::optional<SearchFilter> filter, SearchSort sort,
                          std::int64_t limit, std::int64_t offset) {
        return heldSearch(held, std::move(index), std::move(query), std::move(filter), sort, limit, offset);
    };
    calls.progressUpdates = [held](Calls::Keyword index) { return heldProgress(held, std::move(index)); };
    calls.close = [held](Calls::Keyword index) { return heldClose(held, std::move(index)); };
    calls.setProvider = [held](Calls::Semantic index, SemanticIndexActor::Provider provider) {
        return heldSetProvider(held, std::move(index), std::move(provider));
    };
    calls.semanticUpsert = [held](Calls::Semantic index, std::vector<SearchRecord> records) {
        return heldSemanticUpsert(held, std::move(index), std::move(records));
    };
    calls.semanticRemove = [held](Calls::Semantic index, std::vector<std::string> ids) {
        return heldSemanticRemove(held, std::move(index), std::move(ids));
    };
    calls.semanticRemoveAll = [held](Calls::Semantic index) { return heldSemanticRemoveAll(held, std::move(index)); };
    calls.semanticDocumentIDs = [held](Calls::Semantic index) {
        return heldSemanticDocumentIDs(held, std::move(index));
    };
    calls.semanticSearch = [held](Calls::Semantic index, std::string query, std::optional<SearchFilter> filter,
                                  SearchSort sort, std::int64_t limit, std::int64_t offset) {
        return heldSemanticSearch(held, std::move(index), std::move(query), std::move(filter), sort, limit, offset);
    };
    calls.semanticClose = [held](Calls::Semantic index) { return heldSemanticClose(held, std::move(index)); };
    calls.hybridSearch = [held](Calls::Engine engine, std::string query, std::optional<SearchFilter> filter,
                                SearchSort sort, std::int64_t limit, std::int64_t offset) {
        return heldHybridSearch(held, std::move(engine), std::move(query), std::move(filter), sort, limit, offset);
    };
    return held;
}

// Checks the hold once, on entry. A name that is not held passes straight through, and a call that
// has been released goes on even though its name may still be held, so one release lets exactly
// one call past.
asio::awaitable<void> HeldIndexCalls::gate(const std::string& name)
{
    if (!held_.contains(name)) co_return;
    // Captures the object by plain pointer, which the wrappers cover by owning a shared pointer
    // for as long as they wait. The name is copied because the closure needs it independently of
    // the caller's string.
    auto initiate = [this, name](auto handler) {
        // The executor has to be read from the handler before the next line moves the handler
        // away.
        auto executor = asio::get_associated_executor(handler);
        // std::function needs a copyable target, while a handler made for use_awaitable can only
        // be moved, so it is kept behind a shared pointer.
        auto shared = std::make_shared<decltype(handler)>(std::move(handler));
        // Posts the handler instead of calling it, so release returns to the test before the
        // coroutine runs on. The handler is moved out when the closure runs, so a closure may be
        // run only once.
        parked_[name].push_back([executor, shared]() mutable { asio::post(executor, std::move(*shared)); });
    };
    co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(std::move(initiate), asio::use_awaitable);
}

// Erasing the name affects only later calls. Those already parked are past the check in gate and
// have to be woken one by one: with three parked, release returns true three times and then false,
// which ends the loop.
void HeldIndexCalls::unhold(const std::string& name)
{
    held_.erase(name);
    while (release(name)) {
    }
}

bool HeldIndexCalls::release(const std::string& name)
{
    auto found = parked_.find(name);
    // A name whose queue was emptied keeps its map entry, so a missing entry and an empty queue
    // both have to be tested.
    if (found == parked_.end() || found->second.empty()) return false;
    // Taken off the queue before it runs, so the single-use closure cannot be found and run again.
    auto resume = std::move(found->second.front());
    found->second.pop_front();
    resume();
    return true;
}

// Looks up without inserting. A name that never parked and one whose calls were all released both
// give 0.
std::size_t HeldIndexCalls::parked(const std::string& name) const
{
    const auto found = parked_.find(name);
    return found == parked_.end() ? 0 : found->second.size();
}

// Returns copies, so the result stays valid when the test clears the log or further calls extend
// it.
std::vector<IndexCall> HeldIndexCalls::callsOf(const std::string& name) const
{
    std::vector<IndexCall> calls;
    for (const auto& call : log) {
        if (call.name == name) calls.push_back(call);
    }
    return calls;
}

asio::awaitable<SemanticProviderResult<SemanticEmbeddingModelDescriptor>> WordEmbeddingProvider::descriptor()
{
    // The 8 matches the length of the vectors embed builds, so the two must change together. The
    // revision is the only part that differs between two providers; their vectors for a text are
    // the same.
    co_return SemanticEmbeddingModelDescriptor{"word-axes", revision_, 8, std::nullopt, std::nullopt};
}

// Counts words per axis and scales the result to length 1. "Note, note" gives one axis the value
// 2, which becomes 1. Two words on different axes give 1 and 1, a squared length of 2, and so
// about 0.707 each. Different words may land on the same axis, and which axis a word gets depends
// on the standard library's hash.
SemanticVector WordEmbeddingProvider::embed(const std::string& text)
{
    SemanticVector vector(8, 0.0f);
    std::string word;
    auto add = [&] {
        // Called at every separator, so the second of two separators in a row arrives with an
        // empty word, which must not be counted.
        if (word.empty()) return;
        vector[std::hash<std::string>{}(word) % 8] += 1.0f;
        word.clear();
    };
    // The bytes are read as unsigned because std::isalnum is undefined for negative values other
    // than EOF and the 0x80 test needs the full range. Bytes from 0x80 up count as letters, so a
    // run of UTF-8 text such as Chinese stays one word.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c >= 0x80) {
            word.push_back(static_cast<char>(std::tolower(c)));
        } else {
            add();
        }
    }
    // Adds the last word, which has no separator after it.
    add();
    float norm = 0;
    for (float value : vector) norm += value * value;
    // The counts are never negative, so a zero sum means the text had no words. A fixed unit
    // vector avoids dividing by zero and still has length 1.
    if (norm == 0) {
        vector[0] = 1.0f;
        return vector;
    }
    for (float& value : vector) value /= std::sqrt(norm);
    return vector;
}

asio::awaitable<SemanticProviderResult<std::vector<SemanticVector>>> WordEmbeddingProvider::embedDocuments(
    std::vector<std::string> texts)
{
    {
        // The lock covers only the append, so the embedding below runs without it. Texts are
        // recorded before their vectors are computed.
        std::lock_guard lock(mutex_);
        embeddedDocuments_.insert(embeddedDocuments_.end(), texts.begin(), texts.end());
    }
    std::vector<SemanticVector> vectors;
    for (const auto& text : texts) vectors.push_back(embed(text));
    co_return vectors;
}

// Copies the list under the lock, so the caller can read it while another thread goes on
// embedding.
std::vector<std::string> WordEmbeddingProvider::embeddedDocuments() const
{
    std::lock_guard lock(mutex_);
    return embeddedDocuments_;
}

void WordEmbeddingProvider::forgetEmbeddedDocuments()
{
    std::lock_guard lock(mutex_);
    embeddedDocuments_.clear();
}

// Uses the same embed as the documents, so a query with the same words as a document gets the same
// vector. Queries are not recorded, which keeps embeddedDocuments a list of indexed texts only.
asio::awaitable<SemanticProviderResult<std::vector<SemanticVector>>> WordEmbeddingProvider::embedQueries(
    std::vector<std::string> texts)
{
    std::vector<SemanticVector> vectors;
    for (const auto& text : texts) vectors.push_back(embed(text));
    co_return vectors;
}

}  // namespace sorvane::workspace::test
