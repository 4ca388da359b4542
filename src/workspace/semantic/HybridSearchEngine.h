#pragma once

#include "workspace/search/KeywordSearching.h"
#include "workspace/semantic/HybridSearchValues.h"
#include "workspace/semantic/SemanticIndexActor.h"

#include "platform/concurrency/Actor.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace sorvane::workspace {

/// The search of a library whose semantic index is open: the keyword query
/// of the full-text index and the semantic query run side by side over the
/// same trimmed text, filter and sort, and their ranked lists are fused by
/// reciprocal rank into one list. The response says what each half gave and
/// why the semantic half is missing when it is.
///
/// An actor: searches run on its strand and may interleave at their
/// suspension points. Every search takes a new generation; only the newest
/// one at its end becomes the published response, though every caller gets
/// its own complete response. The engine keeps both indexes alive but never
/// opens or closes them.
class HybridSearchEngine : public concurrency::Actor {
public:
    /// How the semantic half failed: its error, or an exception it ended with.
    using SemanticFailure = std::variant<SemanticError, std::exception_ptr>;

    /// `base` is the executor under the strand (the shared pool when absent).
    HybridSearchEngine(std::shared_ptr<KeywordSearching> keywordIndex, std::shared_ptr<SemanticIndexActor> semanticIndex,
                       HybridSearchConfiguration configuration = HybridSearchConfiguration::defaultConfiguration(),
                       std::optional<asio::any_io_executor> base = std::nullopt);

    /// One page (`limit` clamped to 1...200, a negative `offset` read as 0) of
    /// the fused list ordered by `sort`. Each half is asked for
    /// `fusionCandidateLimit` (clamped to 1...200) hits. Never fails: a failed
    /// half shows as `keywordError` or a degraded semantic state, a blank
    /// query as the empty response with `emptyQuery`, and a search whose
    /// calling task was cancelled as the empty response with `cancelled`.
    asio::awaitable<HybridSearchResponse> search(std::string query, std::optional<SearchFilter> filter, SearchSort sort,
                                                 std::int64_t limit, std::int64_t offset);

    /// The response of the latest search that was still the newest when it
    /// ended; none before the first.
    asio::awaitable<std::optional<HybridSearchResponse>> latestPublishedResponse();

    /// Why a failed semantic half is missing: a provider failure or a refused
    /// query is `queryEmbeddingFailed`, supersession and cancellation are
    /// `cancelled`, everything else `semanticSearchFailed`.
    static HybridDegradedReason degradedReason(const SemanticFailure& failure);

    /// The fused list of both halves (either may be absent) in `sort` order:
    /// rank r in a half's list adds 1 / (k + r); the semantic hit's path,
    /// title, kind and date win; a record without a keyword snippet gets the
    /// first `snippetCharacters` characters of its best chunk.
    static std::vector<HybridSearchHit> fuse(const std::optional<SearchResponse>& keyword,
                                             const std::optional<SemanticSearchResponse>& semantic, SearchSort sort,
                                             std::int64_t snippetCharacters, double rrfConstantK);

private:
    asio::awaitable<HybridSearchResponse> searchOnActor(std::string query, std::optional<SearchFilter> filter, SearchSort sort,
                                                        std::int64_t limit, std::int64_t offset);
    asio::awaitable<std::optional<HybridSearchResponse>> latestOnActor();
    void publish(std::int64_t generation, const HybridSearchResponse& response);

    const std::shared_ptr<KeywordSearching> keywordIndex_;
    const std::shared_ptr<SemanticIndexActor> semanticIndex_;
    const HybridSearchConfiguration configuration_;
    std::int64_t searchGeneration_ = 0;
    std::optional<HybridSearchResponse> publishedResponse_;
};

}  // namespace sorvane::workspace
