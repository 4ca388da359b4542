/*
 * Answers one question about one picture. The image file becomes normalised patches, the chat
 * template's single image pad is widened to match them, and the vision tower's features go through
 * the decoder together with the prompt. The cache filled by that prefill holds the context, so
 * each later pass feeds just the newest token. Cache, sampler and reply are local to the call, so
 * one call to respond knows nothing of another.
 */
#include "workspace/models/engine/VisionChatSession.h"

#include "workspace/models/engine/EngineError.h"
#include "workspace/models/engine/Sampler.h"

#include <algorithm>

namespace sorvane::workspace::engine {

VisionChatSession::VisionChatSession(std::shared_ptr<VisionLanguageModel> model, GenerateParameters parameters,
                                     VisionInputOptions input)
    : model_(std::move(model)), parameters_(parameters), input_(input) {}

std::string VisionChatSession::respond(const std::string& message, const std::filesystem::path& image,
                                       std::stop_token stop, const ChatSession::StepObserver& observer) {
    auto checkStop = [&] {
        if (stop.stop_requested()) throw EngineError(EngineErrorCode::Cancelled, "generation stopped");
    };
    const auto& m = *model_;
    const auto& preprocessing = m.config.preprocessing;
    const VisionImage picture = readVisionImage(image, input_.width, input_.height, preprocessing);
    PatchGrid grid;
    const auto patches = imagePatches(picture, preprocessing, grid);

    nlohmann::ordered_json content = nlohmann::ordered_json::array();
    content.push_back({{"type", "image"}});
    content.push_back({{"type", "text"}, {"text", message}});
    nlohmann::ordered_json messages = nlohmann::ordered_json::array();
    messages.push_back({{"role", "user"}, {"content", content}});
    const auto ids = m.tokenizer->applyChatTemplate(messages, std::nullopt, std::nullopt);
    const auto prompt = expandImagePad(ids, m.config.imageTokenId, grid, preprocessing.mergeSize);

    checkStop();
    const auto features = m.vision->forward(*m.pool, patches, grid, stop);
    KeyValueCache cache;
    auto logits = multimodalPrefill(m, prompt, features, cache, stop);

    Sampler sampler(parameters_.sampling, parameters_.seed);
    std::vector<std::int32_t> reply;
    // Counts on from the prompt's rotary positions, not from its number of ids: a picture takes up
    // fewer positions than tokens.
    std::int32_t position = prompt.nextPosition;
    bool ended = false;
    while (reply.size() < parameters_.maxTokens) {
        const std::int32_t next = sampler.sample(logits);
        // The lookup needs stopIds in ascending order. The stop id itself never enters the reply.
        if ((ended = std::binary_search(m.stopIds.begin(), m.stopIds.end(), next))) break;
        reply.push_back(next);
        if (observer) observer(reply.size());
        // Leaves before a pass whose logits nobody would sample: a budget of 3 runs the decoder
        // after tokens 1 and 2 only.
        if (reply.size() == parameters_.maxTokens) break;
        checkStop();
        const auto rotary = multimodalRotary(m.config, {{position, position, position}});
        ++position;
        logits = m.decoder->forwardEmbeddings(*m.pool, m.decoder->embed(std::span(&reply.back(), 1)), rotary, cache, {}, stop);
    }
    // A stop raised around the last token still cancels, since both breaks skip the check inside
    // the loop.
    checkStop();
    // A reply the budget cut may end inside a character.
    return ended ? m.tokenizer->decode(reply, true) : m.tokenizer->decodeCutShort(reply, true);
}

}  // namespace sorvane::workspace::engine
