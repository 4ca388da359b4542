/*
 * Awaits one embedding call on the provider and turns each way it can fail into a SemanticError.
 * Returned errors are handled inside the try block; exceptions are only recorded there and become
 * the result after it.
 */
#include "workspace/semantic/detail/SemanticEmbedding.h"

#include <asio/error.hpp>

#include <exception>
#include <system_error>

namespace sorvane::workspace::detail {

// The arguments are taken by value so that the coroutine owns them; the provider stays alive while
// the call is suspended.
asio::awaitable<SemanticResult<std::vector<SemanticVector>>> embedTexts(std::shared_ptr<SemanticEmbeddingProviding> provider,
                                                                        std::vector<std::string> texts,
                                                                        EmbeddingPurpose purpose)
{
    const std::string prefix = purpose == EmbeddingPurpose::documents ? "embedDocuments failed: " : "embedQueries failed: ";
    std::string failure;
    bool cancelled = false;
    try {
        // Starts as an empty success only so that either branch can assign to it.
        SemanticProviderResult<std::vector<SemanticVector>> result = std::vector<SemanticVector>{};
        if (purpose == EmbeddingPurpose::documents) result = co_await provider->embedDocuments(std::move(texts));
        else result = co_await provider->embedQueries(std::move(texts));
        if (result) co_return std::move(result).value();
        if (const auto* semantic = std::get_if<SemanticError>(&result.error())) co_return *semantic;
        co_return SemanticError::providerUnavailable(prefix + std::get<std::string>(result.error()));
    } catch (const std::system_error& error) {
        cancelled = error.code() == asio::error::operation_aborted;
        failure = error.what();
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown error";
    }
    if (cancelled) co_return SemanticError::cancelled();
    co_return SemanticError::providerUnavailable(prefix + failure);
}

}  // namespace sorvane::workspace::detail
