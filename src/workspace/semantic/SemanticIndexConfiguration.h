#pragma once

#include <cstdint>

namespace sorvane::workspace {

/// Limits, batch size and scan settings of one semantic index, fixed when it
/// opens. Values are taken as given; every count and limit should be at least
/// 1. Body chunk sizes count UTF-16 units; the other character limits count
/// user-perceived characters. A default-constructed value holds the defaults.
struct SemanticIndexConfiguration {
    std::int64_t chunkTargetCharacters = 700;
    std::int64_t chunkMaxCharacters = 1400;
    std::int64_t maxSummaryChunkCharacters = 1400;
    std::int64_t maxSegmentChunkCharacters = 1400;
    std::int64_t embeddingBatchSize = 8;
    std::int64_t maxChunksPerRecord = 2000;
    std::int64_t maxTitleCharacters = 10000;
    std::int64_t maxSummaryCharacters = 200000;
    std::int64_t maxBodyCharacters = 2000000;
    std::int64_t maxSegmentCount = 20000;
    std::int64_t maxSegmentCharacters = 200000;
    std::int64_t maxQueryCharacters = 512;
    float minimumSimilarity = 0.0f;
    std::int64_t scanTopChunks = 400;
    /// Part of every semantic hash and of the index file's model identity.
    std::int64_t strategyVersion = 1;

    /// The shared default, made once.
    static const SemanticIndexConfiguration& defaultConfiguration()
    {
        static const SemanticIndexConfiguration configuration;
        return configuration;
    }

    bool operator==(const SemanticIndexConfiguration&) const = default;
};

}  // namespace sorvane::workspace
