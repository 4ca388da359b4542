/*
 * Guards what enters the semantic index: embedding vectors are checked and brought to unit length,
 * and records are measured against the configured limits. Both functions stop at the first failure
 * and return it as an error value, so the order of the checks decides which error a caller sees.
 * Cheap checks stand before costly ones, such as byte sizes before counting characters.
 */
#include "workspace/semantic/SemanticValidation.h"

#include "workspace/semantic/detail/VectorMath.h"

#include "platform/text/Graphemes.h"

#include <cmath>
#include <string>

namespace sorvane::workspace {

SemanticResult<std::vector<float>> validatedUnitVector(std::vector<float> vector, std::int64_t dimension,
                                                       std::string_view context)
{
    if (static_cast<std::int64_t>(vector.size()) != dimension)
        return SemanticError::dimensionMismatch(dimension, static_cast<std::int64_t>(vector.size()), std::string(context));
    // Checked before summing, so a non-finite sum further down can only mean that the squares
    // overflowed.
    for (float component : vector)
        if (!std::isfinite(component)) return SemanticError::invalidVector(std::string(context) + ": non-finite component");
    // Summed in float on purpose: a vector whose squares overflow single
    // precision is unusable for the float dot products of the scan, and must
    // count as a zero vector even though a double sum would stay finite.
    const float sum = detail::sumOfSquares(vector.data(), vector.size());
    // Rejects an all-zero or empty vector, and one whose squares leave the float range: a
    // component of 1e20 squares to 1e40, above the float maximum of about 3.4e38.
    if (!(sum > 0.0f) || !std::isfinite(sum)) return SemanticError::invalidVector(std::string(context) + ": zero vector");
    const float norm = std::sqrt(sum);
    if (std::fabs(norm - 1.0f) <= 0.001f) return vector;
    // For {3, 4} the sum is 25 and the norm 5, so scaling by 0.2 gives {0.6, 0.8}.
    detail::scale(vector.data(), vector.size(), 1.0f / norm);
    return vector;
}

SemanticStatus validateSemanticRecord(const SearchRecord& record, const SemanticIndexConfiguration& configuration)
{
    auto length = [](const std::string& text) { return static_cast<std::int64_t>(platform::graphemeCount(text)); };
    const std::int64_t idLength = length(record.id);
    if (idLength == 0 || idLength > 1024) return SemanticError::invalidRecord(record.id, "id must be 1\u20261024 characters");
    const std::int64_t pathLength = length(record.relativePath);
    if (pathLength == 0 || pathLength > 4096)
        return SemanticError::invalidRecord(record.id, "relativePath must be 1\u20264096 characters");
    if (record.contentHash.empty()) return SemanticError::invalidRecord(record.id, "contentHash must not be empty");
    struct Limit {
        const char* field;
        // A reference, so a long body is not copied; the record outlives the loop.
        const std::string& text;
        std::int64_t limit;
    };
    for (const Limit& check : {Limit{"title", record.title, configuration.maxTitleCharacters},
                               Limit{"summary", record.summary, configuration.maxSummaryCharacters},
                               Limit{"body", record.body, configuration.maxBodyCharacters}}) {
        // A text with no more bytes than the limit cannot exceed it.
        if (static_cast<std::int64_t>(check.text.size()) <= check.limit) continue;
        // With a limit of 10, twelve bytes holding six two-byte letters reach this count and pass
        // with 6.
        const std::int64_t actual = length(check.text);
        if (actual > check.limit) return SemanticError::recordTooLarge(record.id, check.field, check.limit, actual);
    }
    if (!record.segments) return {};
    const auto count = static_cast<std::int64_t>(record.segments->size());
    // The number of segments is bounded before their texts are walked.
    if (count > configuration.maxSegmentCount)
        return SemanticError::recordTooLarge(record.id, "segments", configuration.maxSegmentCount, count);
    for (const auto& segment : *record.segments) {
        if (static_cast<std::int64_t>(segment.text.size()) <= configuration.maxSegmentCharacters) continue;
        const std::int64_t actual = length(segment.text);
        if (actual > configuration.maxSegmentCharacters)
            return SemanticError::recordTooLarge(record.id, "segment", configuration.maxSegmentCharacters, actual);
    }
    return {};
}

}  // namespace sorvane::workspace
