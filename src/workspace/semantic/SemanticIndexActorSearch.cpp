/*
 * Answers a text query from the stored chunks. The query is trimmed and measured, embedded by the
 * provider, checked as a unit vector and passed to the store's scan; the matches are then folded
 * into one hit per document, sorted and cut to a page. All of this runs on the actor's strand but
 * without the write turn, so a provider change or a close can happen while the query is being
 * embedded. The closed flag and the generation are therefore read again before the store is
 * touched.
 */
#include "workspace/semantic/SemanticIndexActor.h"

#include "workspace/semantic/SemanticValidation.h"
#include "workspace/semantic/detail/SemanticEmbedding.h"
#include "workspace/semantic/detail/SemanticText.h"

#include "platform/text/Graphemes.h"
#include "platform/text/LocalizedStandardOrder.h"

#include <asio/this_coro.hpp>

#include <algorithm>
#include <chrono>
#include <unordered_map>

namespace sorvane::workspace {

namespace {

constexpr std::int64_t kMaxPageSize = 200;

// Takes the match by value so that its strings can be moved into the hit. The similarity goes to
// both the hit, where sorting reads it, and its chunk.
SemanticDocumentHit documentHit(SemanticVectorStore::ChunkMatch match)
{
    SemanticDocumentHit hit;
    hit.recordID = std::move(match.documentID);
    hit.relativePath = std::move(match.relativePath);
    hit.title = std::move(match.title);
    hit.kind = storedRecordKind(match.kindRaw);
    hit.modifiedAt = match.modifiedAt;
    hit.bestSimilarity = match.similarity;
    hit.bestChunk = SemanticChunkHit{match.chunkIndex,        match.kind,           match.field,
                                     std::move(match.headingPath), match.similarity, std::move(match.sourceText),
                                     match.sourceUTF16Offset, match.sourceUTF16Length, match.startSecond};
    return hit;
}

// Negative, zero or positive as `a` goes before, with or after `b`.
template <class T>
int descending(const T& a, const T& b)
{
    return b < a ? -1 : (a < b ? 1 : 0);
}

// The chosen key decides first, then the higher similarity, then the record id. Ids differ between
// hits, so no two compare equal and equal hit lists always page alike. Under `title`, two hits
// with the same title and similarities 0.7 and 0.9 come out with 0.9 first.
void sortHits(std::vector<SemanticDocumentHit>& hits, SearchSort sort)
{
    const auto& order = platform::LocalizedStandardOrder::shared();
    std::sort(hits.begin(), hits.end(), [&](const SemanticDocumentHit& a, const SemanticDocumentHit& b) {
        int c = 0;
        switch (sort) {
        case SearchSort::relevance:
            if ((c = descending(a.bestSimilarity, b.bestSimilarity))) return c < 0;
            c = descending(a.modifiedAt, b.modifiedAt);
            break;
        case SearchSort::mostRecent: c = descending(a.modifiedAt, b.modifiedAt); break;
        // Negating turns newest first into oldest first; equal dates stay 0 and fall through to
        // the similarity.
        case SearchSort::oldest: c = -descending(a.modifiedAt, b.modifiedAt); break;
        case SearchSort::title: c = order.compare(a.title, b.title); break;
        case SearchSort::path: c = order.compare(a.relativePath, b.relativePath); break;
        }
        if (c) return c < 0;
        if ((c = descending(a.bestSimilarity, b.bestSimilarity))) return c < 0;
        return a.recordID < b.recordID;
    });
}

}  // namespace

asio::awaitable<SemanticResult<SemanticSearchResponse>> SemanticIndexActor::search(std::string query,
                                                                                   std::optional<SearchFilter> filter,
                                                                                   SearchSort sort, std::int64_t limit,
                                                                                   std::int64_t offset)
{
    // The arguments are moved into the coroutine's own parameters, so it keeps no reference to the
    // caller's values while it is suspended.
    return call(searchOnActor(std::move(query), std::move(filter), sort, limit, offset));
}

asio::awaitable<SemanticResult<SemanticSearchResponse>> SemanticIndexActor::searchOnActor(std::string query,
                                                                                          std::optional<SearchFilter> filter,
                                                                                          SearchSort sort, std::int64_t limit,
                                                                                          std::int64_t offset)
{
    if (closed_) co_return SemanticError::closed();
    auto access = requireStore();
    if (!access) co_return access.error();
    const std::string trimmed(detail::trimmedWhitespace(query));
    if (trimmed.empty()) co_return SemanticSearchResponse::empty();
    const auto characters = static_cast<std::int64_t>(platform::graphemeCount(trimmed));
    if (characters > configuration_.maxQueryCharacters) {
        co_return SemanticError::queryTooLong(configuration_.maxQueryCharacters, characters);
    }

    // Keeps a cancelled wait from throwing; the cancellation state is read after the embedding
    // instead and returned as `cancelled`.
    co_await asio::this_coro::throw_if_cancelled(false);
    const auto start = std::chrono::steady_clock::now();
    // Taken before the wait. `setProvider` raises the generation before it waits for the turn, so
    // a different value afterwards means that the raw store pointer in `access` may already be
    // dangling.
    const std::int64_t generation = generation_;
    std::vector<std::string> texts{trimmed};
    auto vectors = co_await detail::embedTexts(access->provider, std::move(texts), detail::EmbeddingPurpose::queries);
    if (!vectors) co_return vectors.error();
    // The store of step one is only safe to use while nothing replaced it.
    if (closed_) co_return SemanticError::closed();
    if (generation != generation_) co_return SemanticError::superseded();
    auto state = co_await asio::this_coro::cancellation_state;
    if (state.cancelled() != asio::cancellation_type::none) co_return SemanticError::cancelled();
    // Must come before `front()`, which is undefined on an empty list.
    if (vectors->size() != 1) {
        co_return SemanticError::invalidVector("provider returned " + std::to_string(vectors->size()) +
                                               " query vectors for 1 query");
    }
    auto unit = validatedUnitVector(std::move(vectors->front()), access->descriptor.dimension, "query");
    if (!unit) co_return unit.error();

    const bool relevance = sort == SearchSort::relevance;
    // Raised to at least 1 so that a configured 0 is not mistaken for the 0 passed under the other
    // sorts.
    const std::int64_t scanLimit = relevance ? std::max<std::int64_t>(configuration_.scanTopChunks, 1) : 0;
    auto scan = access->store->scanChunks(*unit, filter, scanLimit, !relevance, configuration_.minimumSimilarity);
    if (!scan) co_return scan.error();

    std::unordered_map<std::string, std::size_t> positions;
    std::vector<SemanticDocumentHit> hits;
    // Keeps one hit per document. Matches d1 at 0.6, d2 at 0.5 and d1 at 0.8 leave two hits, with
    // d1 now at 0.8 in its first position. On equal similarity the earlier match stays.
    for (auto& match : scan->matches) {
        const auto found = positions.find(match.documentID);
        if (found == positions.end()) {
            // The id is copied into the map before the next line moves it out of the match.
            positions.emplace(match.documentID, hits.size());
            hits.push_back(documentHit(std::move(match)));
        } else if (match.similarity > hits[found->second].bestSimilarity) {
            hits[found->second] = documentHit(std::move(match));
        }
    }
    sortHits(hits, sort);

    SemanticSearchResponse response;
    response.totalMatched = static_cast<std::int64_t>(hits.size());
    const std::int64_t from = std::max<std::int64_t>(offset, 0);
    // With 130 hits, offset 120 and limit 50, the page runs from 120 to 130. An offset at or past
    // the total leaves the page empty but still reports the total. Comparing first also keeps the
    // sum below from overflowing on a huge offset.
    if (from < response.totalMatched) {
        const std::int64_t size = std::clamp<std::int64_t>(limit, 1, kMaxPageSize);
        const std::int64_t to = from + std::min(size, response.totalMatched - from);
        response.hits.assign(std::make_move_iterator(hits.begin() + from), std::make_move_iterator(hits.begin() + to));
    }
    response.totalMatchedIsApproximate = scan->truncated;
    response.evaluatedChunks = scan->evaluated;
    // Covers embedding, scan and sorting, but not the checks made before the clock started.
    response.elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    co_return response;
}

}  // namespace sorvane::workspace
