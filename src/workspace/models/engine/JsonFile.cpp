/*
 * Turns JSON text or a JSON file into a parsed value while bounding size and nesting, and raises
 * failures as EngineError; readLimitedJson checks the size on disk first, then hands the text to
 * parseLimitedJson.
 */
#include "workspace/models/engine/JsonFile.h"

#include "workspace/models/engine/EngineError.h"

#include <fstream>
#include <sstream>

namespace sorvane::workspace::engine {

nlohmann::json parseLimitedJson(std::string_view text, const std::string& file, JsonLimits limits, EngineErrorCode code) {
    if (text.size() > limits.maxBytes) {
        throw EngineError(code, file + ": larger than " + std::to_string(limits.maxBytes) + " bytes");
    }
    const nlohmann::json::parser_callback_t limitDepth = [&](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
        // Runs during parsing, so an over-deep document is stopped before it is built in full;
        // with the default limit, depth 64 passes and 65 throws.
        if (depth > limits.maxDepth) {
            throw EngineError(code, file + ": nests too deeply");
        }
        return true;
    };
    try {
        return nlohmann::json::parse(text.begin(), text.end(), limitDepth);
    } catch (const nlohmann::json::exception& error) {
        throw EngineError(code, file + ": not valid JSON: " + error.what());
    }
}

nlohmann::json readLimitedJson(const std::filesystem::path& path, JsonLimits limits, EngineErrorCode code) {
    const std::string file = path.filename().string();
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) {
        throw EngineError(EngineErrorCode::FileUnreadable, file + ": " + error.message());
    }
    if (size > limits.maxBytes) {
        throw EngineError(code, file + ": larger than " + std::to_string(limits.maxBytes) + " bytes");
    }
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream contents;
    contents << stream.rdbuf();
    // A failed open shows up here. An empty file passes and is then rejected by the parser under
    // the caller's `code`.
    if (!stream) {
        throw EngineError(EngineErrorCode::FileUnreadable, file + ": cannot be read");
    }
    return parseLimitedJson(contents.str(), file, limits, code);
}

}  // namespace sorvane::workspace::engine
