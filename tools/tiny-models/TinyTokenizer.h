#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace sorvane::tools::tinymodels {

/// A byte-level BPE tokenizer small enough for generated models: the 256 byte
/// tokens, a handful of merges, then the reference tokenizer's added tokens
/// renumbered to follow them, with the Qwen3 normaliser, split regex and
/// ByteLevel stages.
struct TinyTokenizer {
    nlohmann::ordered_json tokenizer;        // tokenizer.json
    nlohmann::ordered_json tokenizerConfig;  // tokenizer_config.json
    std::int64_t vocabularySize = 0;
    std::int64_t endOfTextId = 0;  // "<|endoftext|>"
    std::int64_t imEndId = 0;      // "<|im_end|>"
    std::int64_t thinkId = 0;      // "<think>"
    std::int64_t thinkEndId = 0;   // "</think>"
};

/// The characters that get a token of their own (each Chinese character is a
/// merge of its three bytes): those of the crafted generation model's reply and
/// of the self test's embedding texts.
const std::vector<std::string>& plantedCharacters();

/// Builds the tokenizer from a reference tokenizer_config.json (the Qwen3 one:
/// its added tokens, chat template and special-token settings are kept).
/// Throws std::runtime_error when the reference lacks them.
/// `extraCharacters` get tokens of their own after the planted ones.
TinyTokenizer makeTinyTokenizer(const nlohmann::ordered_json& referenceConfig,
                                const std::vector<std::string>& extraCharacters = {});

/// The id of an added token ("<|image_pad|>"). Throws std::logic_error when there is none.
std::int64_t addedTokenId(const TinyTokenizer& tokenizer, const std::string& content);

}  // namespace sorvane::tools::tinymodels
