#include "workspace/models/engine/LanguageModel.h"

#include "workspace/models/engine/EngineError.h"
#include "workspace/models/engine/JsonFile.h"

#include <algorithm>

namespace sorvane::workspace::engine {

std::shared_ptr<LanguageModel> LanguageModel::load(const std::filesystem::path& folder,
                                                   const TokenizerLoader& loadTokenizer, std::size_t threads) {
    auto out = std::make_shared<LanguageModel>();
    out->model = Qwen3Model::load(folder);
    out->tokenizer = loadTokenizer(folder);
    out->stopIds = out->model->config().eosTokenIds;
    if (const auto eos = out->tokenizer->eosToken()) {
        if (const auto id = out->tokenizer->tokenToId(*eos)) out->stopIds.push_back(*id);
    }
    const auto generationConfig = folder / "generation_config.json";
    if (std::filesystem::exists(generationConfig)) {
        const auto json = readLimitedJson(generationConfig, {}, EngineErrorCode::MalformedConfig);
        if (json.is_object() && json.contains("eos_token_id") && !json["eos_token_id"].is_null()) {
            const auto& eos = json["eos_token_id"];
            auto add = [&](const nlohmann::json& id) {
                if (!id.is_number_integer()) {
                    throw EngineError(EngineErrorCode::MalformedConfig, "generation_config.json: eos_token_id is not a token id");
                }
                out->stopIds.push_back(id.get<std::int32_t>());
            };
            if (eos.is_array()) {
                for (const auto& id : eos) add(id);
            } else {
                add(eos);
            }
        }
    }
    std::sort(out->stopIds.begin(), out->stopIds.end());
    out->stopIds.erase(std::unique(out->stopIds.begin(), out->stopIds.end()), out->stopIds.end());
    out->pool = std::make_shared<ThreadPool>(threads);
    return out;
}

}  // namespace sorvane::workspace::engine
