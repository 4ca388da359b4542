#pragma once

#include "workspace/models/engine/Qwen3Model.h"
#include "workspace/models/engine/ThreadPool.h"
#include "workspace/models/engine/Tokenizer.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace sorvane::workspace::engine {

/// A loaded text-embedding model: the decoder, its tokenizer and its pooling.
/// A text's vector is the final hidden state of its last token (the
/// end-of-text token the tokenizer appends included), put through a layer norm
/// without parameters and scaled to unit length. Each text keeps its own length
/// and sees only its own tokens, so its vector does not depend on the texts
/// embedded beside it.
class EmbeddingModel {
public:
    /// Throws EngineError naming the file at fault, or what `loadTokenizer` threw.
    static std::shared_ptr<EmbeddingModel> load(const std::filesystem::path& folder, const TokenizerLoader& loadTokenizer,
                                                std::size_t threads);

    std::size_t dimension() const { return model_->config().hiddenSize; }
    const Tokenizer& tokenizer() const { return *tokenizer_; }

    /// One unit vector per text, in order. A text that encodes to no token is
    /// embedded as the pad token (end of sequence, else id 0) alone.
    std::vector<std::vector<float>> embed(const std::vector<std::string>& texts);

private:
    std::shared_ptr<const Qwen3Model> model_;
    std::shared_ptr<const Tokenizer> tokenizer_;
    std::shared_ptr<ThreadPool> pool_;
    std::int32_t padId_ = 0;
};

}  // namespace sorvane::workspace::engine
