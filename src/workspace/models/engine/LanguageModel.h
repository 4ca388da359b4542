#pragma once

#include "workspace/models/engine/Qwen3Model.h"
#include "workspace/models/engine/ThreadPool.h"
#include "workspace/models/engine/Tokenizer.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace sorvane::workspace::engine {

/// A loaded text model with its tokenizer and the threads that run it. Shared
/// by the jobs of one runtime, one job at a time.
struct LanguageModel {
    std::shared_ptr<const Qwen3Model> model;
    std::shared_ptr<const Tokenizer> tokenizer;
    std::shared_ptr<ThreadPool> pool;
    /// Generation ends at any of these: the eos ids of config.json, the
    /// tokenizer's end-of-sequence token and generation_config.json's eos ids.
    std::vector<std::int32_t> stopIds;

    /// Reads the model folder; `threads` counts the engine's threads (0: one per
    /// processor). Throws EngineError naming the file at fault, or what
    /// `loadTokenizer` threw.
    static std::shared_ptr<LanguageModel> load(const std::filesystem::path& folder, const TokenizerLoader& loadTokenizer,
                                               std::size_t threads);
};

/// The ids a generation ends at: `configIds` (config.json's eos ids), the
/// tokenizer's end-of-sequence token and generation_config.json's eos ids in
/// `folder`, sorted without repeats. Throws EngineError(MalformedConfig) for a
/// generation_config.json that cannot be read.
std::vector<std::int32_t> stopIdsOf(const std::filesystem::path& folder, std::vector<std::int32_t> configIds,
                                    const Tokenizer& tokenizer);

}  // namespace sorvane::workspace::engine
