#pragma once

#include "workspace/models/EmbeddingRuntime.h"
#include "workspace/semantic/SemanticEmbeddingProviding.h"

#include <cstdint>
#include <memory>
#include <string>

namespace sorvane::workspace {

/// The embedding runtime as the semantic index's provider. It reports the
/// catalog revision with the engine's numerics version ("<revision>+n<version>"),
/// so vectors made under other numerics never share an index with these.
/// Runtime failures become their text.
class EmbeddingRuntimeProvider final : public SemanticEmbeddingProviding {
public:
    static constexpr std::int64_t kDimension = 1024;
    static constexpr const char* kNotes = "Qwen3-Embedding-0.6B-4bit-DWQ, engine embedder";

    /// `modelID` and `revision` are the catalog's repository and revision.
    EmbeddingRuntimeProvider(std::shared_ptr<EmbeddingRuntime> runtime, std::string modelID, std::string revision);

    asio::awaitable<SemanticProviderResult<SemanticEmbeddingModelDescriptor>> descriptor() override;
    /// An empty list fails with LocalRuntimeError::emptyInput's text without
    /// asking the runtime.
    asio::awaitable<SemanticProviderResult<std::vector<SemanticVector>>> embedDocuments(std::vector<std::string> texts) override;
    asio::awaitable<SemanticProviderResult<std::vector<SemanticVector>>> embedQueries(std::vector<std::string> texts) override;

    const std::shared_ptr<EmbeddingRuntime>& runtime() const { return runtime_; }

private:
    std::shared_ptr<EmbeddingRuntime> runtime_;
    SemanticEmbeddingModelDescriptor descriptor_;
};

}  // namespace sorvane::workspace
