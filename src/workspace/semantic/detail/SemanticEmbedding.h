#pragma once

// One awaited provider call with its failures in the index's terms.

#include "workspace/semantic/SemanticEmbeddingProviding.h"

#include <asio/awaitable.hpp>

#include <memory>
#include <string>
#include <vector>

namespace sorvane::workspace::detail {

enum class EmbeddingPurpose { documents, queries };

/// The provider's vectors for `texts`. A semantic error passes unchanged;
/// Asio's operation_aborted (the task was cancelled) becomes `cancelled`;
/// any other failure becomes `providerUnavailable` with "embedDocuments
/// failed: " or "embedQueries failed: " and its description. Never throws.
asio::awaitable<SemanticResult<std::vector<SemanticVector>>> embedTexts(std::shared_ptr<SemanticEmbeddingProviding> provider,
                                                                        std::vector<std::string> texts,
                                                                        EmbeddingPurpose purpose);

}  // namespace sorvane::workspace::detail
