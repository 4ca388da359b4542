#pragma once

#include "workspace/models/LocalModelDescriptor.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sorvane::tools::tinymodels {

/// What the crafted generation model replies to any chat prompt.
enum class PlantedReply {
    sentenceAfterThinkBlock,  // "<think>思考</think>\n" then kPlantedSentence
    thinkBlockOnly,           // "<think>思考</think>"
    endless,                  // two tokens in turn, never an end token
    endlessBytes,             // the three byte tokens of "文" over and over, never an end token
};

/// The sentence the crafted generation model answers with.
inline constexpr const char* kPlantedSentence = "这是一段测试文档的摘要。";

/// What the crafted caption model says of any picture.
inline constexpr const char* kPlantedCaption = "白底上的红色圆形。";

struct TinyModelOptions {
    /// Gets "seed/" (the hub cache layout), "catalog.json" and "catalog-download.json".
    std::filesystem::path output;
    std::uint64_t seed = 1;
    /// The Qwen3 tokenizer_config.json whose template and added tokens the models use.
    std::filesystem::path referenceTokenizerConfig;
    /// The origin the download catalog points at; each model's files lie under
    /// base/models--owner--name/snapshots/revision, as in the seed folder.
    std::string downloadBase = "http://127.0.0.1:8000";
    PlantedReply reply = PlantedReply::sentenceAfterThinkBlock;
};

struct TinyModelSet {
    std::vector<workspace::LocalModelDescriptor> catalog;  // with sizes and SHA-256 of the written files
    std::filesystem::path seedFolder;
    std::filesystem::path catalogFile;
    std::filesystem::path downloadCatalogFile;
};

/// Writes a 4-bit embedding model (hidden size 1024, a bag of its tokens, see
/// bagOfTokensWeights; its tokenizer appends <|endoftext|>), a small generation
/// model (untied lm_head) that answers every chat prompt with `options.reply`,
/// and a small vision-language model (random vision tower, the decoder a reply
/// chain) that answers every picture with kPlantedCaption, with their tokenizer
/// files, and the catalogs listing them. The
/// same seed and reference give the same bytes. Throws std::runtime_error or
/// std::filesystem::filesystem_error when something cannot be read or written.
TinyModelSet writeTinyModels(const TinyModelOptions& options);

/// "models--owner--name/snapshots/revision": where the hub's cache keeps a model.
std::filesystem::path hubCacheFolder(const workspace::LocalModelDescriptor& descriptor);

}  // namespace sorvane::tools::tinymodels
