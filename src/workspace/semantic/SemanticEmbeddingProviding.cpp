/*
 * Picks the display text of a provider failure according to which alternative the variant holds.
 */
#include "workspace/semantic/SemanticEmbeddingProviding.h"

namespace sorvane::workspace {

std::string providerErrorText(const SemanticProviderError& error)
{
    if (const auto* semantic = std::get_if<SemanticError>(&error)) return semantic->description();
    return std::get<std::string>(error);
}

}  // namespace sorvane::workspace
