#pragma once

#include "workspace/models/engine/BpeTokenizer.h"
#include "workspace/models/engine/ChatTemplate.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sorvane::workspace::engine {

/// A model folder's tokenizer as its files describe it: tokenizer.json, the
/// special tokens of tokenizer_config.json, and the chat template from
/// chat_template.jinja, else chat_template.json, else tokenizer_config.json.
/// Immutable; safe from several threads.
class PretrainedTokenizer {
public:
    /// Strict: an unknown tokenizer stage, a special token the vocabulary lacks or a
    /// template that does not compile is a load error. Throws EngineError
    /// (MalformedTokenizer, TemplateError) naming the file at fault.
    static std::shared_ptr<const PretrainedTokenizer> fromFolder(const std::filesystem::path& folder);

    const BpeTokenizer& bpe() const { return *bpe_; }
    const std::optional<std::string>& bosToken() const { return bos_; }
    const std::optional<std::string>& eosToken() const { return eos_; }
    const std::optional<std::string>& unknownToken() const { return unknown_; }
    bool hasChatTemplate() const { return chatTemplate_.has_value(); }

    /// The rendered chat text; `variables` holds messages and the rest.
    /// Throws TokenizerFilesError(missingChatTemplate) without a template,
    /// EngineError(TemplateError) when rendering fails.
    std::string renderChat(const nlohmann::ordered_json& variables) const;

private:
    PretrainedTokenizer() = default;

    std::shared_ptr<const BpeTokenizer> bpe_;
    std::optional<std::string> bos_;
    std::optional<std::string> eos_;
    std::optional<std::string> unknown_;
    std::optional<ChatTemplate> chatTemplate_;
};

}  // namespace sorvane::workspace::engine
