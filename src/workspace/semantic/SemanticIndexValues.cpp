/*
 * Translates the chunk kinds and progress phases to fixed texts and back, and reads stored record
 * kinds leniently. The reverse lookups compare against `rawValue`, so both directions share one
 * spelling.
 */
#include "workspace/semantic/SemanticIndexValues.h"

namespace sorvane::workspace {

std::string_view rawValue(SemanticChunkKind kind)
{
    switch (kind) {
    case SemanticChunkKind::body: return "body";
    case SemanticChunkKind::summary: return "summary";
    case SemanticChunkKind::segment: return "segment";
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return "body";
}

std::optional<SemanticChunkKind> semanticChunkKindFromRaw(std::string_view raw)
{
    for (auto kind : kAllSemanticChunkKinds)
        if (rawValue(kind) == raw) return kind;
    return std::nullopt;
}

std::string_view rawValue(SemanticIndexProgress::Phase phase)
{
    switch (phase) {
    case SemanticIndexProgress::Phase::indexing: return "indexing";
    case SemanticIndexProgress::Phase::removing: return "removing";
    case SemanticIndexProgress::Phase::idle: return "idle";
    }
    return "idle";
}

std::optional<SemanticIndexProgress::Phase> semanticIndexPhaseFromRaw(std::string_view raw)
{
    // Written out by hand: a new phase missing here would get a text that never parses back.
    for (auto phase : {SemanticIndexProgress::Phase::indexing, SemanticIndexProgress::Phase::removing,
                       SemanticIndexProgress::Phase::idle})
        if (rawValue(phase) == raw) return phase;
    return std::nullopt;
}

SearchRecordKind storedRecordKind(std::string_view raw)
{
    const auto kind = searchRecordKindFromRaw(raw);
    // An unknown text is no failure here.
    return kind ? *kind : SearchRecordKind::other;
}

}  // namespace sorvane::workspace
