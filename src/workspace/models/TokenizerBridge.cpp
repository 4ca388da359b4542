/*
 * Serves the engine's text and token queries from one shared, read-only tokenizer, and turns a
 * chat into token ids in two stages: the template is rendered to text, then that text is encoded.
 * Conversions between text and ids go through bpe(), while the special token names and the chat
 * template come from upstream_ itself. The class adds no state of its own, so calls do not depend
 * on each other's order.
 */
#include "workspace/models/TokenizerBridge.h"

#include "workspace/models/engine/EngineError.h"
#include "workspace/models/engine/TokenizerFilesError.h"

namespace sorvane::workspace {

std::vector<std::int32_t> TokenizerBridge::encode(std::string_view text, bool addSpecialTokens) const {
    return upstream_->bpe().encode(text, addSpecialTokens);
}

std::string TokenizerBridge::decode(std::span<const std::int32_t> ids, bool skipSpecialTokens) const {
    return upstream_->bpe().decode(ids, skipSpecialTokens);
}

std::string TokenizerBridge::decodeCutShort(std::span<const std::int32_t> ids, bool skipSpecialTokens) const {
    // The trailing true is the one difference from decode; the ids and the skip flag are handled
    // alike in both.
    return upstream_->bpe().decode(ids, skipSpecialTokens, true);
}

std::optional<std::int32_t> TokenizerBridge::tokenToId(std::string_view token) const {
    return upstream_->bpe().tokenToId(token);
}

std::optional<std::string> TokenizerBridge::idToToken(std::int32_t id) const { return upstream_->bpe().idToToken(id); }
std::optional<std::string> TokenizerBridge::bosToken() const { return upstream_->bosToken(); }
std::optional<std::string> TokenizerBridge::eosToken() const { return upstream_->eosToken(); }
std::optional<std::string> TokenizerBridge::unknownToken() const { return upstream_->unknownToken(); }

std::vector<std::int32_t> TokenizerBridge::applyChatTemplate(const nlohmann::ordered_json& messages,
                                                             const std::optional<nlohmann::ordered_json>& tools,
                                                             const std::optional<nlohmann::ordered_json>& extraVariables) const {
    nlohmann::ordered_json variables = nlohmann::ordered_json::object();
    // The caller's variables go in first, so the assignments below win over entries of the same
    // name: an extra "messages" never reaches the template. A value that is not a JSON object is
    // ignored, because setting a key on an array or a string would throw.
    if (extraVariables && extraVariables->is_object()) variables = *extraVariables;
    variables["messages"] = messages;
    variables["add_generation_prompt"] = true;
    // Without tools the key stays unset, or keeps the value extraVariables gave it; the two token
    // names below follow the same rule.
    if (tools) variables["tools"] = *tools;
    if (upstream_->bosToken()) variables["bos_token"] = *upstream_->bosToken();
    if (upstream_->eosToken()) variables["eos_token"] = *upstream_->eosToken();
    std::string text;
    try {
        text = upstream_->renderChat(variables);
    } catch (const engine::TokenizerFilesError& error) {
        // The bare throw passes on other file errors with their type and message intact.
        if (error.code() != engine::TokenizerFilesError::Code::missingChatTemplate) throw;
        throw engine::EngineError(engine::EngineErrorCode::MissingChatTemplate,
                                  "the model has no chat template, so a chat cannot be rendered");
    }
    // Special tokens are turned off because the template has been given their text and can place
    // them itself; adding them here could double them.
    return upstream_->bpe().encode(text, false);
}

}  // namespace sorvane::workspace
