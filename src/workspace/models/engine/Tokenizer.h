#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::workspace::engine {

/// What the engine asks of a model's tokenizer. Implementations are immutable
/// and safe to call from several threads.
class Tokenizer {
public:
    virtual ~Tokenizer() = default;

    virtual std::vector<std::int32_t> encode(std::string_view text, bool addSpecialTokens) const = 0;
    virtual std::string decode(std::span<const std::int32_t> ids, bool skipSpecialTokens) const = 0;
    /// As decode, for ids that end where the token budget ran out, perhaps in
    /// the middle of a character: the bytes at the end that only begin a
    /// character are left out rather than read as U+FFFD.
    virtual std::string decodeCutShort(std::span<const std::int32_t> ids, bool skipSpecialTokens) const = 0;
    virtual std::optional<std::int32_t> tokenToId(std::string_view token) const = 0;
    virtual std::optional<std::string> idToToken(std::int32_t id) const = 0;
    virtual std::optional<std::string> bosToken() const = 0;
    virtual std::optional<std::string> eosToken() const = 0;
    virtual std::optional<std::string> unknownToken() const = 0;

    /// Renders `messages` (a list of {role, content} objects) through the model's
    /// chat template with the generation prompt appended, then encodes the text
    /// without adding special tokens. `extraVariables` (an object) adds template
    /// variables such as enable_thinking. Throws EngineError(MissingChatTemplate)
    /// for a model without a template, EngineError(TemplateError) when rendering fails.
    virtual std::vector<std::int32_t> applyChatTemplate(const nlohmann::ordered_json& messages,
                                                        const std::optional<nlohmann::ordered_json>& tools,
                                                        const std::optional<nlohmann::ordered_json>& extraVariables) const = 0;
};

/// Builds the tokenizer of a model folder; throws what the loading threw.
using TokenizerLoader = std::function<std::shared_ptr<const Tokenizer>(const std::filesystem::path& folder)>;

}  // namespace sorvane::workspace::engine
