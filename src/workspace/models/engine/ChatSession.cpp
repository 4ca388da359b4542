/*
 * Renders the instructions and the message into prompt tokens, runs them through the model, then
 * alternates between sampling a token and feeding it back until a stop id or the token budget. The
 * sampler, cache and reply are local to one respond call, so a later call starts afresh from the
 * same seed.
 */
#include "workspace/models/engine/ChatSession.h"

#include "workspace/models/engine/EngineError.h"

#include <algorithm>

namespace sorvane::workspace::engine {

ChatSession::ChatSession(std::shared_ptr<LanguageModel> model, std::string instructions, GenerateParameters parameters,
                         nlohmann::ordered_json extraTemplateVariables)
    : model_(std::move(model)),
      instructions_(std::move(instructions)),
      parameters_(parameters),
      extraVariables_(std::move(extraTemplateVariables)) {}

std::string ChatSession::respond(const std::string& message, std::stop_token stop, const StepObserver& observer) {
    nlohmann::ordered_json messages = nlohmann::ordered_json::array();
    if (!instructions_.empty()) messages.push_back({{"role", "system"}, {"content", instructions_}});
    messages.push_back({{"role", "user"}, {"content", message}});
    const auto prompt = model_->tokenizer->applyChatTemplate(messages, std::nullopt, extraVariables_);

    auto checkStop = [&] {
        if (stop.stop_requested()) throw EngineError(EngineErrorCode::Cancelled, "generation stopped");
    };
    // Must be sorted ascending, since the loop looks ids up by binary search.
    const auto& stopIds = model_->stopIds;
    Sampler sampler(parameters_.sampling, parameters_.seed);
    KeyValueCache cache;
    std::vector<std::int32_t> reply;
    bool ended = false;
    checkStop();
    // The prompt goes through whole and fills the cache; later passes send only the newest token.
    auto out = model_->model->forward(*model_->pool, prompt, cache, false, true, stop);
    while (reply.size() < parameters_.maxTokens) {
        const std::int32_t next = sampler.sample(out.logits);
        // Tested before push_back, so a stop id is neither kept in the reply nor counted for the
        // observer.
        if ((ended = std::binary_search(stopIds.begin(), stopIds.end(), next))) break;
        reply.push_back(next);
        if (observer) observer(reply.size());
        // Skips a model pass whose logits nobody would sample.
        if (reply.size() == parameters_.maxTokens) break;
        checkStop();
        out = model_->model->forward(*model_->pool, std::span(&reply.back(), 1), cache, false, true, stop);
    }
    checkStop();
    // A reply the budget cut may end inside a character.
    return ended ? model_->tokenizer->decode(reply, true) : model_->tokenizer->decodeCutShort(reply, true);
}

}  // namespace sorvane::workspace::engine
