#pragma once

#include "workspace/search/SearchIndexActor.h"
#include "workspace/search/SearchResult.h"
#include "workspace/semantic/HybridSearchEngine.h"
#include "workspace/semantic/SemanticIndexActor.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::workspace {

/// Every call the workspace makes on its open indexes and on the engine over
/// both, as replaceable functions. direct() calls the actors themselves; a
/// test wraps them to record, hold or fail a call. Each function is called
/// on the main thread and its result awaited there.
struct IndexServiceCalls {
    using Keyword = std::shared_ptr<SearchIndexActor>;
    using Semantic = std::shared_ptr<SemanticIndexActor>;
    using Engine = std::shared_ptr<HybridSearchEngine>;

    // ---- Full-text index ----------------------------------------------------

    std::function<asio::awaitable<SearchResult<SearchIndexUpdateResult>>(Keyword, std::vector<SearchRecord>)> upsert;
    std::function<asio::awaitable<SearchResult<std::int64_t>>(Keyword, std::vector<std::string>)> remove;
    std::function<asio::awaitable<SearchResult<SearchReconcileResult>>(Keyword, std::vector<SearchRecord>)> reconcile;
    std::function<asio::awaitable<SearchResult<SearchResponse>>(Keyword, std::string, std::optional<SearchFilter>,
                                                                SearchSort, std::int64_t, std::int64_t)>
        search;
    std::function<asio::awaitable<std::shared_ptr<SearchIndexActor::ProgressStream>>(Keyword)> progressUpdates;
    std::function<asio::awaitable<void>(Keyword)> close;

    // ---- Semantic index -----------------------------------------------------

    std::function<asio::awaitable<SemanticStatus>(Semantic, SemanticIndexActor::Provider)> setProvider;
    std::function<asio::awaitable<SemanticResult<SemanticIndexUpdateResult>>(Semantic, std::vector<SearchRecord>)>
        semanticUpsert;
    std::function<asio::awaitable<SemanticResult<std::int64_t>>(Semantic, std::vector<std::string>)> semanticRemove;
    std::function<asio::awaitable<SemanticStatus>(Semantic)> semanticRemoveAll;
    std::function<asio::awaitable<SemanticResult<std::vector<std::string>>>(Semantic)> semanticDocumentIDs;
    std::function<asio::awaitable<SemanticResult<SemanticSearchResponse>>(Semantic, std::string,
                                                                          std::optional<SearchFilter>, SearchSort,
                                                                          std::int64_t, std::int64_t)>
        semanticSearch;
    std::function<asio::awaitable<void>(Semantic)> semanticClose;

    // ---- Engine over both ---------------------------------------------------

    std::function<asio::awaitable<HybridSearchResponse>(Engine, std::string, std::optional<SearchFilter>, SearchSort,
                                                        std::int64_t, std::int64_t)>
        hybridSearch;

    /// The actors' own operations, each keeping its actor alive until it ends.
    static IndexServiceCalls direct();
};

}  // namespace sorvane::workspace
