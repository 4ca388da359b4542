/*
 * Assembles a runnable model from its folder and works out the token ids that end a generation.
 * load reads the model, then the tokenizer, because stopIdsOf needs both the model's configured
 * ids and the tokenizer. stopIdsOf gathers ids from three sources into one list and tidies it at
 * the end.
 */
#include "workspace/models/engine/LanguageModel.h"

#include "workspace/models/engine/EngineError.h"
#include "workspace/models/engine/JsonFile.h"

#include <algorithm>

namespace sorvane::workspace::engine {

std::vector<std::int32_t> stopIdsOf(const std::filesystem::path& folder, std::vector<std::int32_t> configIds,
                                    const Tokenizer& tokenizer) {
    std::vector<std::int32_t> ids = std::move(configIds);
    if (const auto eos = tokenizer.eosToken()) {
        // An end token that the vocabulary doesn't know adds no id and is not an error.
        if (const auto id = tokenizer.tokenToId(*eos)) ids.push_back(*id);
    }
    const auto generationConfig = folder / "generation_config.json";
    if (std::filesystem::exists(generationConfig)) {
        const auto json = readLimitedJson(generationConfig, {}, EngineErrorCode::MalformedConfig);
        // The key is as optional as the file: absent or null leaves the ids gathered so far.
        if (json.is_object() && json.contains("eos_token_id") && !json["eos_token_id"].is_null()) {
            const auto& eos = json["eos_token_id"];
            auto add = [&](const nlohmann::json& id) {
                if (!id.is_number_integer()) {
                    throw EngineError(EngineErrorCode::MalformedConfig, "generation_config.json: eos_token_id is not a token id");
                }
                ids.push_back(id.get<std::int32_t>());
            };
            if (eos.is_array()) {
                for (const auto& id : eos) add(id);
            } else {
                add(eos);
            }
        }
    }
    // unique drops only neighbouring repeats, so the sort must come first: 7, 5, 7, 5, 9 becomes
    // 5, 7, 9.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

std::shared_ptr<LanguageModel> LanguageModel::load(const std::filesystem::path& folder,
                                                   const TokenizerLoader& loadTokenizer, std::size_t threads) {
    auto out = std::make_shared<LanguageModel>();
    out->model = Qwen3Model::load(folder);
    out->tokenizer = loadTokenizer(folder);
    out->stopIds = stopIdsOf(folder, out->model->config().eosTokenIds, *out->tokenizer);
    // Made last, so a folder that fails to load never gets a thread pool.
    out->pool = std::make_shared<ThreadPool>(threads);
    return out;
}

}  // namespace sorvane::workspace::engine
