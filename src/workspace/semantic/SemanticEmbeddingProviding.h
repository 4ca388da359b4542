#pragma once

#include "workspace/semantic/SemanticEmbeddingModelDescriptor.h"
#include "workspace/semantic/SemanticError.h"

#include <asio/awaitable.hpp>

#include <string>
#include <variant>
#include <vector>

namespace sorvane::workspace {

/// A provider may fail with a semantic error or with any failure of its own,
/// given by its plain description.
using SemanticProviderError = std::variant<SemanticError, std::string>;

/// The semantic error's message, or the provider's own description.
std::string providerErrorText(const SemanticProviderError& error);

template <class T>
using SemanticProviderResult = SearchResult<T, SemanticProviderError>;

using SemanticVector = std::vector<float>;

/// The replaceable source of embedding vectors. Shared by the workspace and
/// the index (std::shared_ptr); its operations may be awaited from any
/// executor and may do their work elsewhere. The index never passes an empty
/// list, and counts and validates the returned vectors itself.
class SemanticEmbeddingProviding {
public:
    virtual ~SemanticEmbeddingProviding() = default;

    /// The model the provider serves.
    virtual asio::awaitable<SemanticProviderResult<SemanticEmbeddingModelDescriptor>> descriptor() = 0;
    /// One vector per document text, in input order.
    virtual asio::awaitable<SemanticProviderResult<std::vector<SemanticVector>>> embedDocuments(std::vector<std::string> texts) = 0;
    /// One vector per query text, in input order.
    virtual asio::awaitable<SemanticProviderResult<std::vector<SemanticVector>>> embedQueries(std::vector<std::string> texts) = 0;
};

}  // namespace sorvane::workspace
