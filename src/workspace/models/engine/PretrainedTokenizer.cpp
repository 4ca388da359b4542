/*
 * Builds a tokenizer from a model folder's files and renders chats with the template found there.
 * fromFolder loads the vocabulary first, since the special tokens are checked against it, then
 * picks one template source and compiles it. Special tokens and the template are optional. A
 * folder without a template still loads, and the lack of one comes to light as an exception in
 * renderChat.
 */
#include "workspace/models/engine/PretrainedTokenizer.h"

#include "workspace/models/engine/EngineError.h"
#include "workspace/models/engine/JsonFile.h"
#include "workspace/models/engine/TokenizerFilesError.h"

#include <fstream>
#include <sstream>

namespace sorvane::workspace::engine {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kLargestTemplate = 1u << 20;

[[noreturn]] void fail(const std::string& file, const std::string& what) {
    throw EngineError(EngineErrorCode::MalformedTokenizer, file + ": " + what);
}

// A special-token entry: a string, an {"content": ...} object, or null.
std::optional<std::string> specialToken(const nlohmann::json& config, const char* key) {
    // Indexing a const JSON object needs the key to exist, so contains is tested first.
    if (!config.contains(key) || config[key].is_null()) return std::nullopt;
    const auto& value = config[key];
    if (value.is_string()) return value.get<std::string>();
    if (value.is_object() && value.contains("content") && value["content"].is_string()) {
        return value["content"].get<std::string>();
    }
    fail("tokenizer_config.json", std::string(key) + " is not a token");
}

// tokenizer_config.json may hold one template or a list of named ones.
std::optional<std::string> templateOf(const nlohmann::json& holder, const std::string& file) {
    // contains is false for a value that is not an object, so a chat_template.json holding, say, a
    // list counts as having no template.
    if (!holder.contains("chat_template") || holder["chat_template"].is_null()) return std::nullopt;
    const auto& value = holder["chat_template"];
    if (value.is_string()) return value.get<std::string>();
    if (value.is_array()) {
        for (const auto& named : value) {
            // Takes the first entry named default whose template is text; a default entry with
            // another type of template is passed over and the search goes on.
            if (named.is_object() && named.contains("name") && named["name"] == "default" &&
                named.contains("template") && named["template"].is_string()) {
                return named["template"].get<std::string>();
            }
        }
        fail(file, "chat_template has no default entry");
    }
    fail(file, "chat_template is not text");
}

std::string readText(const fs::path& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    // A size of exactly 1,048,576 bytes still passes. Failures here carry MalformedTokenizer,
    // while readLimitedJson reports an unreadable file as FileUnreadable.
    if (error || size > kLargestTemplate) fail(path.filename().string(), "cannot be read or is too large");
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A failed open sets failbit without eofbit and is caught here.
    if (!in && !in.eof()) fail(path.filename().string(), "cannot be read");
    return text.str();
}

}  // namespace

std::shared_ptr<const PretrainedTokenizer> PretrainedTokenizer::fromFolder(const fs::path& folder) {
    std::shared_ptr<PretrainedTokenizer> out(new PretrainedTokenizer());
    out->bpe_ = BpeTokenizer::fromFile(folder / "tokenizer.json");
    // The empty object stands in for a missing file, so the lookups below find no special tokens
    // and no template.
    nlohmann::json config = nlohmann::json::object();
    if (fs::exists(folder / "tokenizer_config.json")) {
        config = readLimitedJson(folder / "tokenizer_config.json", {}, EngineErrorCode::MalformedTokenizer);
        if (!config.is_object()) fail("tokenizer_config.json", "not a JSON object");
    }
    out->bos_ = specialToken(config, "bos_token");
    out->eos_ = specialToken(config, "eos_token");
    out->unknown_ = specialToken(config, "unk_token");
    // An absent token is skipped, but one that is named must have an id in the vocabulary.
    for (const auto* token : {&out->bos_, &out->eos_, &out->unknown_}) {
        if (*token && !out->bpe_->tokenToId(**token)) {
            fail("tokenizer_config.json", "special token " + **token + " is not in the vocabulary");
        }
    }

    std::optional<std::string> source;
    std::string file;
    // The first file that exists wins even if it holds no template: a chat_template.json without
    // one leaves a template in tokenizer_config.json unused.
    if (fs::exists(folder / "chat_template.jinja")) {
        source = readText(folder / "chat_template.jinja");
        file = "chat_template.jinja";
    } else if (fs::exists(folder / "chat_template.json")) {
        file = "chat_template.json";
        source = templateOf(readLimitedJson(folder / file, {}, EngineErrorCode::MalformedTokenizer), file);
    } else {
        file = "tokenizer_config.json";
        source = templateOf(config, file);
    }
    if (source) {
        try {
            // compile is given only the text, so its error is rethrown with the name of the file
            // the template came from.
            out->chatTemplate_ = ChatTemplate::compile(*source);
        } catch (const EngineError& error) {
            throw EngineError(EngineErrorCode::TemplateError, file + ": " + error.what());
        }
    }
    return out;
}

std::string PretrainedTokenizer::renderChat(const nlohmann::ordered_json& variables) const {
    if (!chatTemplate_) {
        throw TokenizerFilesError(TokenizerFilesError::Code::missingChatTemplate,
                                  "the tokenizer files hold no chat template");
    }
    return chatTemplate_->render(variables);
}

}  // namespace sorvane::workspace::engine
