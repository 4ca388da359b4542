#pragma once

#include "workspace/models/engine/PretrainedTokenizer.h"
#include "workspace/models/engine/Tokenizer.h"

#include <memory>

namespace sorvane::workspace {

/// Hands a model folder's tokenizer files to the engine: every operation is
/// forwarded to `upstream` with the same arguments. The one change is the chat
/// rendering of a model without a chat template, which fails with the engine's
/// own EngineError(MissingChatTemplate) rather than the files' error.
class TokenizerBridge final : public engine::Tokenizer {
public:
    explicit TokenizerBridge(std::shared_ptr<const engine::PretrainedTokenizer> upstream)
        : upstream_(std::move(upstream)) {}

    std::vector<std::int32_t> encode(std::string_view text, bool addSpecialTokens) const override;
    std::string decode(std::span<const std::int32_t> ids, bool skipSpecialTokens) const override;
    std::string decodeCutShort(std::span<const std::int32_t> ids, bool skipSpecialTokens) const override;
    std::optional<std::int32_t> tokenToId(std::string_view token) const override;
    std::optional<std::string> idToToken(std::int32_t id) const override;
    std::optional<std::string> bosToken() const override;
    std::optional<std::string> eosToken() const override;
    std::optional<std::string> unknownToken() const override;
    std::vector<std::int32_t> applyChatTemplate(const nlohmann::ordered_json& messages,
                                                const std::optional<nlohmann::ordered_json>& tools,
                                                const std::optional<nlohmann::ordered_json>& extraVariables) const override;

private:
    std::shared_ptr<const engine::PretrainedTokenizer> upstream_;
};

}  // namespace sorvane::workspace
