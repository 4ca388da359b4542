/*
 * Loads the parts of a vision-language model and joins picture and text for its decoder.
 * expandImagePad gives each merged vision token its own id and three-axis position,
 * multimodalRotary turns such positions into cosines and sines, and multimodalPrefill puts the
 * vision features where the pads stand and runs the whole prompt. The chat loop calls
 * multimodalRotary again for each token it generates, so prompt and reply share one position
 * scheme.
 */
#include "workspace/models/engine/VisionLanguageModel.h"

#include "workspace/models/engine/EngineError.h"
#include "workspace/models/engine/JsonFile.h"
#include "workspace/models/engine/LanguageModel.h"

#include <algorithm>
#include <cmath>

namespace sorvane::workspace::engine {

std::shared_ptr<VisionLanguageModel> VisionLanguageModel::load(const std::filesystem::path& folder,
                                                               const TokenizerLoader& loadTokenizer, std::size_t threads) {
    auto out = std::make_shared<VisionLanguageModel>();
    out->config = Qwen3VLConfig::fromJson(readLimitedJson(folder / "config.json", {}, EngineErrorCode::MalformedConfig),
                                          readLimitedJson(folder / "preprocessor_config.json", {},
                                                          EngineErrorCode::MalformedConfig));
    out->vision = Qwen3VisionModel::load(folder, out->config.vision);
    out->decoder = Qwen3Model::load(folder, out->config.text, "language_model.");
    out->tokenizer = loadTokenizer(folder);
    out->stopIds = stopIdsOf(folder, out->config.text.eosTokenIds, *out->tokenizer);
    out->pool = std::make_shared<ThreadPool>(threads);
    return out;
}

MultimodalPrompt expandImagePad(const std::vector<std::int32_t>& ids, std::int32_t imageTokenId, const PatchGrid& grid,
                                std::size_t mergeSize) {
    // The result describes a single run of image tokens by its start and length, so a second pad
    // could not be represented, and with none the features would have no place.
    if (std::count(ids.begin(), ids.end(), imageTokenId) != 1) {
        throw EngineError(EngineErrorCode::ShapeMismatch, "prompt: it must hold exactly one image pad");
    }
    // From patches to merged tokens: a 32 by 32 grid merged 2 by 2 becomes 16 by 16, that is 256
    // image tokens.
    const std::size_t gridHeight = grid.height / mergeSize;
    const std::size_t gridWidth = grid.width / mergeSize;
    MultimodalPrompt out;
    out.imageTokens = grid.temporal * gridHeight * gridWidth;
    std::int32_t next = 0;
    for (const std::int32_t id : ids) {
        if (id != imageTokenId) {
            out.ids.push_back(id);
            out.positions.push_back({next, next, next});
            ++next;
            continue;
        }
        out.firstImageToken = out.ids.size();
        // Take two text ids and then a merged grid 2 high and 3 wide: the text sits at 0 and 1,
        // the picture runs from (2, 2, 2) to (2, 3, 4), and the next text token gets 5, although 8
        // ids come before it.
        const std::int32_t start = next;
        std::int32_t largest = start;
        for (std::size_t t = 0; t < grid.temporal; ++t) {
            for (std::size_t h = 0; h < gridHeight; ++h) {
                for (std::size_t w = 0; w < gridWidth; ++w) {
                    const std::array<std::int32_t, 3> position{start + std::int32_t(t), start + std::int32_t(h),
                                                               start + std::int32_t(w)};
                    largest = std::max({largest, position[0], position[1], position[2]});
                    out.ids.push_back(imageTokenId);
                    out.positions.push_back(position);
                }
            }
        }
        next = largest + 1;
    }
    out.nextPosition = next;
    return out;
}

Qwen3Model::RotaryTable multimodalRotary(const Qwen3VLConfig& config,
                                         const std::vector<std::array<std::int32_t, 3>>& positions) {
    const std::size_t headDim = config.text.headDim;
    const std::size_t half = headDim / 2;
    const auto& section = config.mropeSection;
    // Says which of the three positions drives each frequency: 0 temporal, 1 height, 2 width. What
    // neither branch below gives to height or width stays temporal.
    std::vector<std::size_t> axisOf(half, 0);
    for (std::size_t j = 0; j < half; ++j) {
        if (config.mropeInterleaved) {
            // The axes take turns until a section is used up: with a height section of 2,
            // frequencies 1 and 4 follow the height, while 7 is past 3 · 2 and stays temporal.
            if (j % 3 == 1 && j < 3 * section[1]) axisOf[j] = 1;
            else if (j % 3 == 2 && j < 3 * section[2]) axisOf[j] = 2;
        } else {
            // Here the sections are consecutive runs: 4, 2, 2 gives frequencies 0 to 3 to time, 4
            // and 5 to height, and the rest to width.
            axisOf[j] = j < section[0] ? 0 : j < section[0] + section[1] ? 1 : 2;
        }
    }
    Qwen3Model::RotaryTable table{std::vector<float>(positions.size() * half), std::vector<float>(positions.size() * half)};
    for (std::size_t t = 0; t < positions.size(); ++t) {
        for (std::size_t j = 0; j < half; ++j) {
            // The first frequency is 1 and later ones shrink: with a theta of 10000 and a headDim
            // of 8, j = 2 gives 0.01. A text token has three equal positions, so the choice of
            // axis makes no difference to it.
            const double frequency = std::pow(double(config.text.ropeTheta), -2.0 * double(j) / double(headDim));
            const double angle = double(positions[t][axisOf[j]]) * frequency;
            table.cosine[t * half + j] = float(std::cos(angle));
            table.sine[t * half + j] = float(std::sin(angle));
        }
    }
    return table;
}

std::vector<float> multimodalPrefill(const VisionLanguageModel& model, const MultimodalPrompt& prompt,
                                     const VisionFeatures& features, KeyValueCache& cache, std::stop_token stop) {
    const std::size_t width = model.config.text.hiddenSize;
    // The copy below trusts these sizes: too many features would run past the image rows, too few
    // would leave pad embeddings among them.
    if (features.tokens != prompt.imageTokens || features.merged.size() != features.tokens * width) {
        throw EngineError(EngineErrorCode::ShapeMismatch, "prompt: the vision tokens do not fill the image pads");
    }
    std::vector<float> x = model.decoder->embed(prompt.ids);
    // x holds one row of width floats per token, so the image rows start at firstImageToken ·
    // width.
    std::copy(features.merged.begin(), features.merged.end(),
              x.begin() + std::ptrdiff_t(prompt.firstImageToken * width));
    // Adds deepstack entry n to the image rows once layer n has run; text rows and layers beyond
    // the last entry are left alone. It captures locals by reference, so it must not outlive this
    // call.
    Qwen3Model::LayerHook afterLayer = [&](std::size_t layer, float* stream) {
        if (layer >= features.deepstack.size()) return;
        const float* added = features.deepstack[layer].data();
        float* target = stream + prompt.firstImageToken * width;
        for (std::size_t i = 0; i < prompt.imageTokens * width; ++i) target[i] += added[i];
    };
    return model.decoder->forwardEmbeddings(*model.pool, std::move(x), multimodalRotary(model.config, prompt.positions),
                                            cache, afterLayer, stop);
}

}  // namespace sorvane::workspace::engine
