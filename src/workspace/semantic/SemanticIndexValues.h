#pragma once

#include "workspace/search/SearchIndexProgress.h"
#include "workspace/search/SearchQuery.h"
#include "workspace/search/SearchRecord.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::workspace {

// ---- Chunk kinds ------------------------------------------------------------

/// The part of a record a chunk comes from.
enum class SemanticChunkKind { body, summary, segment };

inline constexpr SemanticChunkKind kAllSemanticChunkKinds[] = {SemanticChunkKind::body, SemanticChunkKind::summary,
                                                              SemanticChunkKind::segment};

/// "body", "summary", "segment".
std::string_view rawValue(SemanticChunkKind kind);
/// The kind of an exact raw text; nothing for any other text.
std::optional<SemanticChunkKind> semanticChunkKindFromRaw(std::string_view raw);

// ---- Progress and update results ----------------------------------------------

/// A write operation's identifier (random, 128 bits).
using SemanticOperationID = SearchOperationID;

struct SemanticIndexProgress {
    /// Writes report `indexing` while they work and `idle` when done;
    /// `removing` is part of the vocabulary but nothing reports it.
    enum class Phase { indexing, removing, idle };

    Phase phase = Phase::idle;
    SemanticOperationID operationID;
    /// Records in the operation.
    std::int64_t total = 0;
    /// Records finished, whatever their outcome.
    std::int64_t completed = 0;
    /// Of those, records skipped because their semantic hash was unchanged.
    std::int64_t skippedUnchanged = 0;
    bool operator==(const SemanticIndexProgress&) const = default;
};

/// "indexing", "removing", "idle".
std::string_view rawValue(SemanticIndexProgress::Phase phase);
std::optional<SemanticIndexProgress::Phase> semanticIndexPhaseFromRaw(std::string_view raw);

/// The records of one update by outcome.
struct SemanticIndexUpdateResult {
    std::int64_t upserted = 0;
    std::int64_t skippedUnchanged = 0;
    std::int64_t metadataRefreshed = 0;
    std::int64_t removedEmpty = 0;
    std::int64_t skippedNoChunks = 0;
    std::int64_t embeddedChunks = 0;
    bool operator==(const SemanticIndexUpdateResult&) const = default;
};

// ---- Search hits ----------------------------------------------------------------

/// One matched chunk; `similarity` is the cosine of query and chunk vectors.
struct SemanticChunkHit {
    std::int64_t chunkIndex = 0;
    SemanticChunkKind kind = SemanticChunkKind::body;
    SearchField field = SearchField::body;
    std::vector<std::string> headingPath;
    float similarity = 0.0f;
    std::string sourceText;
    std::int64_t sourceUTF16Offset = 0;
    std::int64_t sourceUTF16Length = 0;
    std::optional<double> startSecond;
    bool operator==(const SemanticChunkHit&) const = default;
};

/// One document found by a semantic search, with its best chunk.
struct SemanticDocumentHit {
    std::string recordID;
    std::string relativePath;
    std::string title;
    SearchRecordKind kind = SearchRecordKind::document;
    SearchTime modifiedAt;
    float bestSimilarity = 0.0f;
    std::optional<SemanticChunkHit> bestChunk;
    bool operator==(const SemanticDocumentHit&) const = default;
};

/// The kind of a stored kind text: anything but "document", "image" and
/// "video" reads as `other`.
SearchRecordKind storedRecordKind(std::string_view raw);

struct SemanticSearchResponse {
    std::vector<SemanticDocumentHit> hits;
    std::int64_t totalMatched = 0;
    /// The scan kept only its best chunks while more qualified.
    bool totalMatchedIsApproximate = false;
    std::int64_t evaluatedChunks = 0;
    /// Seconds, on a monotonic clock.
    double elapsed = 0.0;
    bool operator==(const SemanticSearchResponse&) const = default;

    /// No hits, zero counts; the answer to a blank query.
    static const SemanticSearchResponse& empty()
    {
        static const SemanticSearchResponse response;
        return response;
    }
};

}  // namespace sorvane::workspace
