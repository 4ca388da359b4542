#pragma once

#include "workspace/semantic/SemanticEmbeddingProviding.h"
#include "workspace/state/IndexServiceCalls.h"
#include "workspace/state/WorkspaceStateDependencies.h"

#include <asio/awaitable.hpp>

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sorvane::workspace::test {

/// One call that reached the indexes, the engine or the index factories.
struct IndexCall {
    /// "open", "makeSemantic", "upsert", "remove", "reconcile", "search",
    /// "progress", "close", "setProvider", "semanticUpsert", "semanticRemove",
    /// "semanticRemoveAll", "semanticDocumentIDs", "semanticSearch",
    /// "semanticClose", "hybridSearch".
    std::string name;
    /// The record ids written or the ids removed, in call order.
    std::vector<std::string> ids;
    std::string query;
    std::optional<SearchFilter> filter;
    /// The library id an index was made for.
    std::string libraryID;
    /// The row limit of a search.
    std::int64_t limit = 0;
};

/// Stands between the workspace state and the real indexes: logs every call
/// and, for a name the test holds, parks the call until the test releases
/// it; a name the test fails answers its error instead of calling through.
/// Confined to the main loop's thread.
class HeldIndexCalls : public std::enable_shared_from_this<HeldIndexCalls> {
public:
    /// Replaces the index factories and calls of `dependencies` with ones
    /// that go through the returned object.
    static std::shared_ptr<HeldIndexCalls> install(WorkspaceStateDependencies& dependencies);

    /// Calls named so from now on wait until released.
    void hold(const std::string& name) { held_.insert(name); }
    /// Stops holding `name` and lets its parked calls go on.
    void unhold(const std::string& name);
    /// Lets the oldest parked call of `name` go on; false when none waits.
    bool release(const std::string& name);
    /// How many calls of `name` are parked.
    std::size_t parked(const std::string& name) const;

    /// Full-text opens, writes and searches of `name` fail with `error` until
    /// cleared.
    std::map<std::string, SearchError> failures;
    /// The semantic factory or setProvider fails while named here.
    std::set<std::string> semanticFailures;
    /// When set, the progress of every full-text index comes from here.
    std::shared_ptr<SearchIndexActor::ProgressStream> progressStream;

    /// Index factory calls started whose answer has not reached the main loop
    /// yet (an open may run on a worker after its task was cancelled).
    int factoryCallsInFlight = 0;
    /// Every call in the order it was made (held ones when made, not when released).
    std::vector<IndexCall> log;
    /// The calls of `name`, in order.
    std::vector<IndexCall> callsOf(const std::string& name) const;
    std::size_t count(const std::string& name) const { return callsOf(name).size(); }

    /// Makes `name` park now when held; the awaited part of every wrapper.
    asio::awaitable<void> gate(const std::string& name);

    WorkspaceStateDependencies inner;
    IndexServiceCalls innerCalls;

private:
    std::set<std::string> held_;
    std::map<std::string, std::deque<std::function<void()>>> parked_;
};

/// A deterministic embedding of words: each word adds to one of eight axes by
/// its hash, so texts that share words are near and others are not.
class WordEmbeddingProvider final : public SemanticEmbeddingProviding {
public:
    explicit WordEmbeddingProvider(std::string revision = "1") : revision_(std::move(revision)) {}

    asio::awaitable<SemanticProviderResult<SemanticEmbeddingModelDescriptor>> descriptor() override;
    asio::awaitable<SemanticProviderResult<std::vector<SemanticVector>>> embedDocuments(std::vector<std::string> texts) override;
    asio::awaitable<SemanticProviderResult<std::vector<SemanticVector>>> embedQueries(std::vector<std::string> texts) override;

    static SemanticVector embed(const std::string& text);

    /// Every document text embedded so far, in order (the actor may call from
    /// another thread).
    std::vector<std::string> embeddedDocuments() const;
    void forgetEmbeddedDocuments();

private:
    std::string revision_;
    mutable std::mutex mutex_;
    std::vector<std::string> embeddedDocuments_;
};

}  // namespace sorvane::workspace::test
