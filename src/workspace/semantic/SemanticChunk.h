#pragma once

#include "workspace/search/SearchQuery.h"
#include "workspace/semantic/SemanticIndexValues.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::workspace {

/// One passage of a record as it is embedded and stored. Its place in the
/// record's chunk list is its chunk index.
struct SemanticChunk {
    SemanticChunkKind kind = SemanticChunkKind::body;
    /// `body` for body and segment chunks, `summary` for the summary chunk.
    SearchField field = SearchField::body;
    /// Enclosing headings, outermost first; empty outside the body.
    std::vector<std::string> headingPath;
    /// The text exactly as in its source.
    std::string sourceText;
    /// Start of the text in its source (body, summary or segment text), in
    /// UTF-16 units.
    std::int64_t sourceUTF16Offset = 0;
    std::optional<double> startSecond;

    std::int64_t sourceUTF16Length() const;
    /// The headings joined with " > ", a line feed and the text; the text
    /// alone without headings.
    std::string embeddingText() const;

    bool operator==(const SemanticChunk&) const = default;
};

}  // namespace sorvane::workspace
