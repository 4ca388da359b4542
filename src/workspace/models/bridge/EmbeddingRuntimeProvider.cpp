/*
 * Turns the embedding runtime's exceptions into returned error values. Both embed calls pass
 * through guarded, which gives back the vectors, SemanticError::cancelled() for an aborted
 * operation, or the message of another standard exception. The descriptor is composed once at
 * construction and copied out on request.
 */
#include "workspace/models/bridge/EmbeddingRuntimeProvider.h"

#include "workspace/models/LocalRuntimeError.h"
#include "workspace/models/engine/NumericsVersion.h"

#include <asio/error.hpp>

#include <system_error>

namespace sorvane::workspace {

namespace {

using Vectors = SemanticProviderResult<std::vector<SemanticVector>>;

asio::awaitable<Vectors> guarded(asio::awaitable<std::vector<std::vector<float>>> call) {
    SemanticProviderError failure = std::string();
    try {
        // An Asio coroutine starts only when awaited, so its exceptions surface here, inside the
        // try, and not where the caller created it.
        co_return co_await std::move(call);
    } catch (const std::system_error& error) {
        // system_error is caught ahead of its base std::exception because its code is what tells a
        // cancellation from a failure.
        if (error.code() == asio::error::operation_aborted) {
            failure = SemanticError::cancelled();
        } else {
            failure = std::string(error.what());
        }
    } catch (const std::exception& error) {
        failure = std::string(error.what());
    }
    co_return failure;
}

}  // namespace

// With revision "abc" and a numerics version of 3, the descriptor's revision reads "abc+n3".
EmbeddingRuntimeProvider::EmbeddingRuntimeProvider(std::shared_ptr<EmbeddingRuntime> runtime, std::string modelID,
                                                   std::string revision)
    : runtime_(std::move(runtime)),
      descriptor_{std::move(modelID), revision + "+n" + std::to_string(engine::kNumericsVersion), kDimension, std::nullopt,
                  std::string(kNotes)} {}

asio::awaitable<SemanticProviderResult<SemanticEmbeddingModelDescriptor>> EmbeddingRuntimeProvider::descriptor() {
    co_return descriptor_;
}

asio::awaitable<Vectors> EmbeddingRuntimeProvider::embedDocuments(std::vector<std::string> texts) {
    if (texts.empty()) co_return SemanticProviderError(std::string(LocalRuntimeError::emptyInput().what()));
    co_return co_await guarded(runtime_->embedDocuments(std::move(texts)));
}

asio::awaitable<Vectors> EmbeddingRuntimeProvider::embedQueries(std::vector<std::string> texts) {
    // An empty list goes on to the runtime here, unlike in embedDocuments.
    co_return co_await guarded(runtime_->embedQueries(std::move(texts)));
}

}  // namespace sorvane::workspace
