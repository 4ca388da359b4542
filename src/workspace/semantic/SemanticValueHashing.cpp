/*
 * Folds the fields of each value into a single seed, one after another, to give its `std::hash`.
 * The rule to keep is that equal values hash equally: a field may be left out, which costs only
 * collisions, but nothing that equality ignores may be added. Variants contribute their active
 * index before their payload.
 */
#include "workspace/semantic/SemanticValueHashing.h"

#include "workspace/semantic/detail/HashCombine.h"

#include <string>

using namespace sorvane::workspace;
using detail::hashInto;
using detail::hashRangeInto;

std::size_t std::hash<SemanticChunk>::operator()(const SemanticChunk& chunk) const noexcept
{
    std::size_t seed = 0;
    hashInto(seed, chunk.kind);
    hashInto(seed, chunk.field);
    hashRangeInto(seed, chunk.headingPath);
    hashInto(seed, chunk.sourceText);
    hashInto(seed, chunk.sourceUTF16Offset);
    hashInto(seed, chunk.startSecond);
    return seed;
}

// Covers all the members that the defaulted equality of the hit compares, so a member added there
// can be added here too.
std::size_t std::hash<SemanticChunkHit>::operator()(const SemanticChunkHit& hit) const noexcept
{
    std::size_t seed = 0;
    hashInto(seed, hit.chunkIndex);
    hashInto(seed, hit.kind);
    hashInto(seed, hit.field);
    hashRangeInto(seed, hit.headingPath);
    hashInto(seed, hit.similarity);
    hashInto(seed, hit.sourceText);
    hashInto(seed, hit.sourceUTF16Offset);
    hashInto(seed, hit.sourceUTF16Length);
    hashInto(seed, hit.startSecond);
    return seed;
}

std::size_t std::hash<SemanticDocumentHit>::operator()(const SemanticDocumentHit& hit) const noexcept
{
    std::size_t seed = 0;
    hashInto(seed, hit.recordID);
    hashInto(seed, hit.relativePath);
    hashInto(seed, hit.title);
    hashInto(seed, hit.kind);
    // The time goes in as its number of seconds; equal times give equal numbers.
    hashInto(seed, secondsSince1970(hit.modifiedAt));
    hashInto(seed, hit.bestSimilarity);
    hashInto(seed, hit.bestChunk);
    return seed;
}

std::size_t std::hash<HybridDegradedReason>::operator()(const HybridDegradedReason& reason) const noexcept
{
    std::size_t seed = 0;
    // The index keeps two alternatives apart even when they carry the same `reason`.
    hashInto(seed, reason.value.index());
    std::visit(
        [&seed](const auto& value) {
            // Decided per alternative at compile time: one without a `reason` member adds nothing
            // beyond its index.
            if constexpr (requires { value.reason; }) hashInto(seed, value.reason);
        },
        reason.value);
    return seed;
}

std::size_t std::hash<HybridSemanticState>::operator()(const HybridSemanticState& state) const noexcept
{
    std::size_t seed = 0;
    hashInto(seed, state.value.index());
    // A state that is not `Active` must hold `Degraded`: otherwise `std::get` throws, which ends
    // the program inside this noexcept function.
    if (const auto* active = std::get_if<HybridSemanticState::Active>(&state.value)) hashInto(seed, active->model);
    else hashInto(seed, std::get<HybridSemanticState::Degraded>(state.value).reason);
    return seed;
}

std::size_t std::hash<HybridSearchHit>::operator()(const HybridSearchHit& hit) const noexcept
{
    // The identifying and ranking fields; equal hits agree on them.
    std::size_t seed = 0;
    hashInto(seed, hit.recordID);
    hashInto(seed, hit.relativePath);
    hashInto(seed, hit.title);
    hashInto(seed, hit.kind);
    hashInto(seed, secondsSince1970(hit.modifiedAt));
    hashRangeInto(seed, hit.matchedBy);
    hashInto(seed, hit.fusedScore);
    hashInto(seed, hit.keywordScore);
    hashInto(seed, hit.semanticSimilarity);
    hashInto(seed, hit.semanticChunk);
    hashInto(seed, hit.videoSecond);
    return seed;
}
