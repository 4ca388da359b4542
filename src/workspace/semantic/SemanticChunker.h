#pragma once

#include "workspace/search/SearchRecord.h"
#include "workspace/semantic/SemanticChunk.h"
#include "workspace/semantic/SemanticError.h"
#include "workspace/semantic/SemanticIndexConfiguration.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::workspace {

/// Cuts records into heading-aware chunks and fingerprints what is embedded.
/// Pure functions; any thread.
class SemanticChunker {
public:
    SemanticChunker() = delete;

    /// The body's chunks (sections in order, pieces in text order), then the
    /// summary chunk, then one chunk per non-blank segment. Body lines end at
    /// LF, CR LF or a lone CR; a body with CR LF ends gives the chunks of its
    /// LF form, with offsets into the text as given. A heading line longer
    /// than a chunk is split like a paragraph. More than
    /// `maxChunksPerRecord` chunks fail with `recordTooLarge` ("chunks");
    /// malformed Markdown never fails.
    static SemanticResult<std::vector<SemanticChunk>> chunks(const SearchRecord& record,
                                                             const SemanticIndexConfiguration& configuration,
                                                             std::optional<std::int64_t> maxTokensPerText);

    /// SHA-256 (64 lower-case hex digits) of the strategy version, body,
    /// summary and segments, each field fed as its UTF-8 byte count, a zero
    /// byte, its bytes and a zero byte. Title, path, kind and dates play no
    /// part.
    static std::string semanticHash(const SearchRecord& record, std::int64_t strategyVersion);

    /// Two per Han character plus half (rounded up) of the other scalars.
    static std::int64_t estimatedTokens(std::string_view text);

    /// The character limit that keeps a text within a token budget: 16 below
    /// 32 tokens, else half the budget.
    static std::int64_t tokenCharacterLimit(std::int64_t maxTokensPerText);
};

}  // namespace sorvane::workspace
