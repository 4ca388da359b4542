/*
 * Runs a keyword search and a semantic search side by side and merges their hits into one list by
 * reciprocal rank fusion. Each half turns its failures into a value, so the other half's hits
 * still come back and the response says what was missing. The merged list is sorted, cut to the
 * requested page and published as the latest response. A generation number decides who may
 * publish: a search overtaken by a newer one still returns its own response but leaves the
 * published one alone.
 */
#include "workspace/semantic/HybridSearchEngine.h"

#include "workspace/semantic/detail/SemanticText.h"

#include "platform/concurrency/ThreadPool.h"
#include "platform/text/LocalizedStandardOrder.h"
#include "platform/text/Utf8.h"

#include <asio/error.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/this_coro.hpp>

#include <algorithm>
#include <chrono>
#include <limits>
#include <system_error>
#include <unordered_map>

namespace sorvane::workspace {

namespace {

constexpr std::int64_t kMaxDepth = 200;

struct KeywordOutcome {
    std::optional<SearchResponse> response;
    std::string error;
};

// Exactly one member is set. The failure keeps its original form, a SemanticError or an exception,
// so that degradedReason can sort it.
struct SemanticOutcome {
    std::optional<SemanticSearchResponse> response;
    std::optional<HybridSearchEngine::SemanticFailure> failure;
};

// The pointer must not be null, since rethrowing a null one is undefined. Exceptions not derived
// from std::exception have no text to give and get a fixed one.
std::string exceptionText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return "unknown error";
    }
}

// Asio reports a cancelled operation as a system_error with operation_aborted; other codes and
// other exception types count as real failures.
bool isTaskCancellation(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::system_error& failure) {
        return failure.code() == asio::error::operation_aborted;
    } catch (...) {
        return false;
    }
}

// Exceptions from the search are turned into an outcome here, because the && that runs both halves
// cancels the other side when one throws, and the semantic hits would be lost with it.
asio::awaitable<KeywordOutcome> keywordHalf(std::shared_ptr<KeywordSearching> index, std::string query,
                                            std::optional<SearchFilter> filter, SearchSort sort, std::int64_t depth)
{
    std::exception_ptr thrown;
    try {
        auto result = co_await index->search(std::move(query), std::move(filter), sort, depth, 0);
        if (result) co_return KeywordOutcome{std::move(result).value(), {}};
        co_return KeywordOutcome{std::nullopt, describe(result.error())};
    } catch (...) {
        thrown = std::current_exception();
    }
    co_return KeywordOutcome{std::nullopt, isTaskCancellation(thrown) ? std::string("cancelled") : exceptionText(thrown)};
}

asio::awaitable<SemanticOutcome> semanticHalf(std::shared_ptr<SemanticIndexActor> index, std::string query,
                                              std::optional<SearchFilter> filter, SearchSort sort, std::int64_t depth)
{
    std::exception_ptr thrown;
    try {
        auto result = co_await index->search(std::move(query), std::move(filter), sort, depth, 0);
        if (result) co_return SemanticOutcome{std::move(result).value(), std::nullopt};
        co_return SemanticOutcome{std::nullopt, HybridSearchEngine::SemanticFailure(result.error())};
    } catch (...) {
        thrown = std::current_exception();
    }
    co_return SemanticOutcome{std::nullopt, HybridSearchEngine::SemanticFailure(thrown)};
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

HybridSearchResponse emptyResponse(HybridDegradedReason reason, std::chrono::steady_clock::time_point start)
{
    HybridSearchResponse response;
    response.semanticState = HybridSemanticState{HybridSemanticState::Degraded{std::move(reason)}};
    response.elapsed = secondsSince(start);
    return response;
}

// Gathers what both halves report about one record. An unset rank means that half did not list it.
struct Candidate {
    std::string recordID;
    std::string relativePath;
    std::string title;
    SearchRecordKind kind = SearchRecordKind::document;
    SearchTime modifiedAt = distantPast();
    std::set<HybridMatchSource> sources;
    double fusedScore = 0.0;
    std::optional<std::int64_t> keywordRank;
    std::optional<std::int64_t> semanticRank;
    std::optional<double> keywordScore;
    std::vector<std::string> keywordTerms;
    std::set<SearchField> keywordFields;
    std::optional<SearchSnippet> snippet;
    std::optional<double> videoSecond;
    std::optional<float> semanticSimilarity;
    std::optional<SemanticChunkHit> semanticChunk;
};

// A second call with the same id returns the entry that the first half filled, which is how the
// two halves meet in one candidate.
Candidate& candidateFor(std::unordered_map<std::string, Candidate>& candidates, const std::string& recordID)
{
    auto [it, inserted] = candidates.try_emplace(recordID);
    if (inserted) it->second.recordID = recordID;
    return it->second;
}

// A missing rank counts as the largest integer, so it loses to one that is present.
std::int64_t bestRank(const Candidate& candidate)
{
    constexpr std::int64_t absent = std::numeric_limits<std::int64_t>::max();
    return std::min(candidate.keywordRank.value_or(absent), candidate.semanticRank.value_or(absent));
}

// Negative when a is larger, so that a sorts first; a minus sign in front of the call turns the
// order to ascending.
template <class T>
int descending(const T& a, const T& b)
{
    return b < a ? -1 : (a < b ? 1 : 0);
}

// Relevance breaks ties by the better single rank, the newer time, the path and at last the
// recordID, which differs between candidates. If two records are each first in one half only,
// score and best rank tie and the newer one leads. The other orders fall back on the fused score
// alone.
void sortCandidates(std::vector<Candidate>& candidates, SearchSort sort)
{
    const auto& order = platform::LocalizedStandardOrder::shared();
    std::stable_sort(candidates.begin(), candidates.end(), [&](const Candidate& a, const Candidate& b) {
        int c = 0;
        switch (sort) {
        case SearchSort::relevance:
            if ((c = descending(a.fusedScore, b.fusedScore))) return c < 0;
            if ((c = -descending(bestRank(a), bestRank(b)))) return c < 0;
            if ((c = descending(a.modifiedAt, b.modifiedAt))) return c < 0;
            if ((c = order.compare(a.relativePath, b.relativePath))) return c < 0;
            return a.recordID < b.recordID;
        case SearchSort::mostRecent: c = descending(a.modifiedAt, b.modifiedAt); break;
        case SearchSort::oldest: c = -descending(a.modifiedAt, b.modifiedAt); break;
        case SearchSort::title: c = order.compare(a.title, b.title); break;
        case SearchSort::path: c = order.compare(a.relativePath, b.relativePath); break;
        }
        if (c) return c < 0;
        return descending(a.fusedScore, b.fusedScore) < 0;
    });
}

SearchSnippet chunkSnippet(const SemanticChunkHit& chunk, std::int64_t characters)
{
    const std::int64_t n = std::max<std::int64_t>(characters, 0);
    SearchSnippet snippet;
    snippet.text = std::string(detail::graphemePrefix(chunk.sourceText, n));
    snippet.field = chunk.field;
    // Characters measured against UTF-16 units: a short text of wide
    // characters still reads as cut.
    snippet.isTruncatedTail = n < static_cast<std::int64_t>(platform::utf16Length(chunk.sourceText));
    return snippet;
}

}  // namespace

HybridSearchEngine::HybridSearchEngine(std::shared_ptr<KeywordSearching> keywordIndex,
                                       std::shared_ptr<SemanticIndexActor> semanticIndex,
                                       HybridSearchConfiguration configuration, std::optional<asio::any_io_executor> base)
    : concurrency::Actor(base ? *base : asio::any_io_executor(concurrency::workerExecutor())),
      keywordIndex_(std::move(keywordIndex)),
      semanticIndex_(std::move(semanticIndex)),
      configuration_(std::move(configuration))
{
}

// Provider, model, vector and query-length errors become QueryEmbeddingFailed, superseded or
// cancelled work becomes Cancelled, and the rest, exceptions included, becomes
// SemanticSearchFailed. A new SemanticError kind lands in that last group until it is named here.
HybridDegradedReason HybridSearchEngine::degradedReason(const SemanticFailure& failure)
{
    using R = HybridDegradedReason;
    const auto* error = std::get_if<SemanticError>(&failure);
    if (!error) return R{R::SemanticSearchFailed{exceptionText(std::get<std::exception_ptr>(failure))}};
    if (const auto* unavailable = error->as<SemanticError::ProviderUnavailable>()) {
        return R{R::QueryEmbeddingFailed{unavailable->reason}};
    }
    if (error->is<SemanticError::InvalidModelDescriptor>() || error->is<SemanticError::DimensionMismatch>() ||
        error->is<SemanticError::InvalidVector>() || error->is<SemanticError::QueryTooLong>()) {
        return R{R::QueryEmbeddingFailed{error->description()}};
    }
    if (error->is<SemanticError::Superseded>() || error->is<SemanticError::Cancelled>()) return R{R::Cancelled{}};
    return R{R::SemanticSearchFailed{error->description()}};
}

// A record scores 1 / (k + rank) in each half that lists it, with ranks from 1, and the sum is its
// fused score. With k = 60, first in keyword and third in semantic gives 1/61 + 1/63, about
// 0.0323, ahead of a record that is first in one half only, about 0.0164. Ranks are list
// positions, so each half must deliver its hits in order and name a record once. An absent half
// adds nothing.
std::vector<HybridSearchHit> HybridSearchEngine::fuse(const std::optional<SearchResponse>& keyword,
                                                      const std::optional<SemanticSearchResponse>& semantic, SearchSort sort,
                                                      std::int64_t snippetCharacters, double rrfConstantK)
{
    std::unordered_map<std::string, Candidate> candidates;
    if (keyword) {
        std::int64_t rank = 0;
        for (const auto& hit : keyword->hits) {
            ++rank;
            Candidate& candidate = candidateFor(candidates, hit.recordID);
            candidate.relativePath = hit.relativePath;
            candidate.title = hit.title;
            candidate.kind = hit.kind;
            candidate.modifiedAt = hit.modifiedAt;
            candidate.sources.insert(HybridMatchSource::keyword);
            candidate.fusedScore += 1.0 / (rrfConstantK + static_cast<double>(rank));
            candidate.keywordRank = rank;
            candidate.keywordScore = hit.score;
            candidate.keywordTerms = hit.matchedTerms;
            candidate.keywordFields = hit.matchedFields;
            candidate.snippet = hit.snippet;
            candidate.videoSecond = hit.videoSecond;
        }
    }
    if (semantic) {
        std::int64_t rank = 0;
        for (const auto& hit : semantic->hits) {
            ++rank;
            Candidate& candidate = candidateFor(candidates, hit.recordID);
            // For a record found by both halves, the semantic hit's path, title, kind and time
            // replace the keyword ones.
            candidate.relativePath = hit.relativePath;
            candidate.title = hit.title;
            candidate.kind = hit.kind;
            candidate.modifiedAt = hit.modifiedAt;
            candidate.sources.insert(HybridMatchSource::semantic);
            candidate.fusedScore += 1.0 / (rrfConstantK + static_cast<double>(rank));
            candidate.semanticRank = rank;
            candidate.semanticSimilarity = hit.bestSimilarity;
            candidate.semanticChunk = hit.bestChunk;
            // A keyword snippet is kept when there is one. The chunk's start second is taken only
            // together with the chunk's text, so that the time belongs to the text shown.
            if (!candidate.snippet && hit.bestChunk) {
                candidate.snippet = chunkSnippet(*hit.bestChunk, snippetCharacters);
                if (!candidate.videoSecond && hit.bestChunk->kind == SemanticChunkKind::segment) {
                    candidate.videoSecond = hit.bestChunk->startSecond;
                }
            }
        }
    }

    std::vector<Candidate> list;
    list.reserve(candidates.size());
    for (auto& [id, candidate] : candidates) list.push_back(std::move(candidate));
    sortCandidates(list, sort);

    std::vector<HybridSearchHit> hits;
    hits.reserve(list.size());
    for (auto& c : list) {
        // The values are matched to the fields of HybridSearchHit by position, so a change of
        // field order there has to be repeated here.
        hits.push_back(HybridSearchHit{std::move(c.recordID), std::move(c.relativePath), std::move(c.title), c.kind,
                                       c.modifiedAt, std::move(c.sources), c.fusedScore, c.keywordScore,
                                       std::move(c.keywordTerms), std::move(c.keywordFields), c.semanticSimilarity,
                                       std::move(c.semanticChunk), std::move(c.snippet), c.videoSecond});
    }
    return hits;
}

asio::awaitable<HybridSearchResponse> HybridSearchEngine::search(std::string query, std::optional<SearchFilter> filter,
                                                                 SearchSort sort, std::int64_t limit, std::int64_t offset)
{
    return call(searchOnActor(std::move(query), std::move(filter), sort, limit, offset));
}

asio::awaitable<std::optional<HybridSearchResponse>> HybridSearchEngine::latestPublishedResponse()
{
    return call(latestOnActor());
}

asio::awaitable<std::optional<HybridSearchResponse>> HybridSearchEngine::latestOnActor()
{
    co_return publishedResponse_;
}

// The generation is compared at the moment of writing, since a newer search may have started while
// this one waited.
void HybridSearchEngine::publish(std::int64_t generation, const HybridSearchResponse& response)
{
    if (generation == searchGeneration_) publishedResponse_ = response;
}

asio::awaitable<HybridSearchResponse> HybridSearchEngine::searchOnActor(std::string query, std::optional<SearchFilter> filter,
                                                                        SearchSort sort, std::int64_t limit, std::int64_t offset)
{
    using Reason = HybridDegradedReason;
    const std::int64_t generation = ++searchGeneration_;
    const auto start = std::chrono::steady_clock::now();
    // Cancellation is looked at once, after both halves; it must not throw
    // out of the awaits before that.
    co_await asio::this_coro::throw_if_cancelled(false);

    const std::string trimmed(detail::trimmedWhitespace(query));
    // A blank query runs neither half but still publishes, so it replaces the response of the
    // search before it.
    if (trimmed.empty()) {
        auto response = emptyResponse(Reason{Reason::EmptyQuery{}}, start);
        publish(generation, response);
        co_return response;
    }
    // The number of hits asked of each half, at least 1. Both halves are read from their start
    // whatever the offset, because a page can only be cut after fusion.
    const std::int64_t depth = std::clamp<std::int64_t>(configuration_.fusionCandidateLimit, 1, kMaxDepth);

    using namespace asio::experimental::awaitable_operators;
    // Named operands: no temporaries inside the co_await expression (see Actor.h).
    auto keywordTask = keywordHalf(keywordIndex_, trimmed, filter, sort, depth);
    auto semanticTask = semanticHalf(semanticIndex_, trimmed, filter, sort, depth);
    auto both = std::move(keywordTask) && std::move(semanticTask);
    auto [keyword, semantic] = co_await std::move(both);

    auto state = co_await asio::this_coro::cancellation_state;
    // Hits that did arrive are dropped: a cancelled search returns a Cancelled response instead of
    // throwing.
    if (state.cancelled() != asio::cancellation_type::none) {
        auto response = emptyResponse(Reason{Reason::Cancelled{}}, start);
        publish(generation, response);
        co_return response;
    }

    const auto descriptor = co_await semanticIndex_->currentDescriptor();
    // Without a descriptor the state stays NoProviderConfigured, whatever the semantic half
    // returned; its failure is reported only when a descriptor is there.
    HybridSemanticState semanticState{HybridSemanticState::Degraded{Reason{Reason::NoProviderConfigured{}}}};
    if (semantic.failure) {
        if (descriptor) semanticState = HybridSemanticState{HybridSemanticState::Degraded{degradedReason(*semantic.failure)}};
    } else if (descriptor) {
        semanticState = HybridSemanticState{HybridSemanticState::Active{*descriptor}};
    }

    auto fused = fuse(keyword.response, semantic.response, sort, configuration_.semanticSnippetCharacters,
                      configuration_.rrfConstantK);

    HybridSearchResponse response;
    response.totalMatched = static_cast<std::int64_t>(fused.size());
    const std::int64_t from = std::max<std::int64_t>(offset, 0);
    if (from < response.totalMatched) {
        // With 50 merged hits, offset 40 and limit 20, only 10 remain, so to is 50. A limit below
        // 1 gives one hit; an offset at or past the end gives none, while totalMatched is still
        // reported.
        const std::int64_t size = std::clamp<std::int64_t>(limit, 1, kMaxDepth);
        const std::int64_t to = from + std::min(size, response.totalMatched - from);
        response.hits.assign(std::make_move_iterator(fused.begin() + from), std::make_move_iterator(fused.begin() + to));
    }
    // The merged total is inexact when a half matched more than depth, or when its own count may
    // have stopped at a ceiling. At depth 100, a keyword total of 340 leaves 240 keyword matches
    // out of the fusion.
    bool approximate = false;
    if (semantic.response) {
        approximate = semantic.response->totalMatchedIsApproximate || depth < semantic.response->totalMatched;
    }
    if (keyword.response) {
        approximate = approximate || keyword.response->totalMatched >= configuration_.keywordResultCeiling ||
                      depth < keyword.response->totalMatched;
    }
    response.totalMatchedIsApproximate = approximate;
    if (keyword.response) {
        response.terms = keyword.response->terms;
        response.usedSubstringFallback = keyword.response->usedSubstringFallback;
    } else {
        // The keyword error travels beside the semantic hits, if there are any, and does not empty
        // the response.
        response.keywordError = keyword.error;
    }
    response.semanticState = std::move(semanticState);
    response.elapsed = secondsSince(start);
    publish(generation, response);
    co_return response;
}

}  // namespace sorvane::workspace
