#pragma once

#include "workspace/search/SearchIndexConfiguration.h"
#include "workspace/search/SearchQuery.h"
#include "workspace/search/SearchRecord.h"
#include "workspace/search/SearchResponse.h"
#include "workspace/semantic/SemanticEmbeddingModelDescriptor.h"
#include "workspace/semantic/SemanticIndexValues.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sorvane::workspace {

/// Tuning of the hybrid search. Not validated: the engine clamps
/// `fusionCandidateLimit` to 1...200 where it uses it.
struct HybridSearchConfiguration {
    /// k of reciprocal-rank fusion: rank r in one list adds 1 / (k + r).
    double rrfConstantK = 60.0;
    /// Hits asked of each half.
    std::int64_t fusionCandidateLimit = 200;
    /// Length of a snippet cut from a semantic best chunk; not negative.
    std::int64_t semanticSnippetCharacters = 160;
    /// A keyword total at or above this makes the fused total approximate;
    /// the full-text index's own scoring ceiling by default.
    std::int64_t keywordResultCeiling = SearchIndexConfiguration::defaultConfiguration().maxScoredCandidates;

    static const HybridSearchConfiguration& defaultConfiguration()
    {
        static const HybridSearchConfiguration configuration;
        return configuration;
    }

    bool operator==(const HybridSearchConfiguration&) const = default;
};

/// The half of the search that found a hit.
enum class HybridMatchSource { keyword, semantic };

/// "keyword", "semantic".
std::string_view rawValue(HybridMatchSource source);
std::optional<HybridMatchSource> hybridMatchSourceFromRaw(std::string_view raw);

/// Why the semantic half is missing from a fused list.
struct HybridDegradedReason {
    struct NoProviderConfigured { auto operator<=>(const NoProviderConfigured&) const = default; };
    struct ProviderUnavailable { std::string reason; auto operator<=>(const ProviderUnavailable&) const = default; };
    struct QueryEmbeddingFailed { std::string reason; auto operator<=>(const QueryEmbeddingFailed&) const = default; };
    struct SemanticSearchFailed { std::string reason; auto operator<=>(const SemanticSearchFailed&) const = default; };
    struct Cancelled { auto operator<=>(const Cancelled&) const = default; };
    struct EmptyQuery { auto operator<=>(const EmptyQuery&) const = default; };

    std::variant<NoProviderConfigured, ProviderUnavailable, QueryEmbeddingFailed, SemanticSearchFailed, Cancelled, EmptyQuery> value;
    bool operator==(const HybridDegradedReason&) const = default;
};

/// Whether the semantic half took part, with its model, or why not.
struct HybridSemanticState {
    struct Active { SemanticEmbeddingModelDescriptor model; bool operator==(const Active&) const = default; };
    struct Degraded { HybridDegradedReason reason; bool operator==(const Degraded&) const = default; };

    std::variant<Active, Degraded> value;
    bool isActive() const { return std::holds_alternative<Active>(value); }
    bool operator==(const HybridSemanticState&) const = default;
};

/// One library record in the fused list.
struct HybridSearchHit {
    std::string recordID;
    std::string relativePath;
    std::string title;
    SearchRecordKind kind = SearchRecordKind::document;
    SearchTime modifiedAt;
    std::set<HybridMatchSource> matchedBy;
    double fusedScore = 0.0;
    /// Keyword fields: absent or empty when the keyword half missed it.
    std::optional<double> keywordScore;
    std::vector<std::string> keywordMatchedTerms;
    std::set<SearchField> keywordMatchedFields;
    /// Semantic fields: absent when the semantic half missed it.
    std::optional<float> semanticSimilarity;
    std::optional<SemanticChunkHit> semanticChunk;
    std::optional<SearchSnippet> snippet;
    std::optional<double> videoSecond;
    bool operator==(const HybridSearchHit&) const = default;
};

/// One page of a hybrid search.
struct HybridSearchResponse {
    std::vector<HybridSearchHit> hits;
    std::int64_t totalMatched = 0;
    bool totalMatchedIsApproximate = false;
    std::vector<std::string> terms;
    HybridSemanticState semanticState;
    std::optional<std::string> keywordError;
    bool usedSubstringFallback = false;
    /// Seconds, on a monotonic clock; part of equality.
    double elapsed = 0.0;
    bool operator==(const HybridSearchResponse&) const = default;
};

}  // namespace sorvane::workspace
