#pragma once

#include "workspace/models/engine/LanguageModel.h"
#include "workspace/models/engine/Sampler.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace sorvane::workspace::engine {

struct GenerateParameters {
    std::size_t maxTokens = 256;
    SamplingOptions sampling;
    std::uint64_t seed = 0;
};

/// One conversation with a language model: system instructions, then a user
/// message answered by sampling until a stop id or the token budget. The key/value
/// cache keeps every position of the conversation.
class ChatSession {
public:
    ChatSession(std::shared_ptr<LanguageModel> model, std::string instructions, GenerateParameters parameters,
                nlohmann::ordered_json extraTemplateVariables);

    /// Called after each sampled token with the count so far (a test seam).
    using StepObserver = std::function<void(std::size_t generated)>;

    /// The reply to `message`, decoded with special tokens skipped; one the token
    /// budget cut ends with its last whole character. `stop` is read
    /// before every model pass: once raised, the reply is abandoned with
    /// EngineError(Cancelled). Throws what the chat rendering throws
    /// (EngineError(MissingChatTemplate) for a model without a template).
    std::string respond(const std::string& message, std::stop_token stop = {}, const StepObserver& observer = {});

private:
    std::shared_ptr<LanguageModel> model_;
    std::string instructions_;
    GenerateParameters parameters_;
    nlohmann::ordered_json extraVariables_;
};

}  // namespace sorvane::workspace::engine
