/*
 * Turns texts into unit vectors: load gathers the model, tokenizer and thread pool, and embed
 * tokenises the texts, gets their final hidden states in one model call and normalises them in
 * place. The states lie in one flat buffer, a row of dimension() floats per text.
 */
#include "workspace/models/engine/EmbeddingModel.h"

#include "workspace/models/engine/TensorOps.h"

namespace sorvane::workspace::engine {

namespace {
// The epsilon of the layer norm the Qwen3 embedding recipe applies before L2.
constexpr float kLayerNormEpsilon = 1e-5f;
}  // namespace

std::shared_ptr<EmbeddingModel> EmbeddingModel::load(const std::filesystem::path& folder,
                                                     const TokenizerLoader& loadTokenizer, std::size_t threads) {
    auto out = std::shared_ptr<EmbeddingModel>(new EmbeddingModel());
    out->model_ = Qwen3Model::load(folder);
    out->tokenizer_ = loadTokenizer(folder);
    // The pad id stays 0 when there is no end token or it has no id.
    if (const auto eos = out->tokenizer_->eosToken()) {
        if (const auto id = out->tokenizer_->tokenToId(*eos)) out->padId_ = *id;
    }
    out->pool_ = std::make_shared<ThreadPool>(threads);
    return out;
}

std::vector<std::vector<float>> EmbeddingModel::embed(const std::vector<std::string>& texts) {
    std::vector<std::vector<std::int32_t>> sequences;
    sequences.reserve(texts.size());
    for (const auto& text : texts) {
        auto ids = tokenizer_->encode(text, true);
        // An empty sequence has no last token to take a state from, and dropping it would shift
        // the rows of later texts.
        if (ids.empty()) ids.push_back(padId_);
        sequences.push_back(std::move(ids));
    }
    auto pooled = model_->lastHiddenStates(*pool_, sequences);
    const std::size_t width = dimension();
    // The layer norm changes a row's length, so scaling to unit length has to come last.
    layerNorm(pooled.data(), texts.size(), width, kLayerNormEpsilon);
    l2Normalise(pooled.data(), texts.size(), width);
    std::vector<std::vector<float>> out;
    out.reserve(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        out.emplace_back(pooled.begin() + std::ptrdiff_t(i * width), pooled.begin() + std::ptrdiff_t((i + 1) * width));
    }
    return out;
}

}  // namespace sorvane::workspace::engine
