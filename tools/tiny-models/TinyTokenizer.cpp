/*
 * Builds a small byte-level BPE tokenizer as JSON from a reference configuration. Byte symbols,
 * merge results and added tokens draw their ids from one running counter in that order, so the ids
 * have no gaps and the counter's end is the vocabulary size. The vocabulary and the merge list
 * grow together, because a BPE merge may only name tokens that exist. Changing the order or number
 * of entries in an earlier group renumbers what follows it, so models have to be generated with
 * the tokenizer they are used with.
 */
#include "tiny-models/TinyTokenizer.h"

#include "workspace/models/engine/ByteLevelAlphabet.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace sorvane::tools::tinymodels {
namespace {

// The Split pattern of the Qwen3 tokenizer.
constexpr const char* kSplitPattern =
    R"((?i:'s|'t|'re|'ve|'m|'ll|'d)|[^\r\n\p{L}\p{N}]?\p{L}+|\p{N}| ?[^\s\p{L}\p{N}]+[\r\n]*|\s*[\r\n]+|\s+(?!\S)|\s+)";

// The pre-tokenizer, post-processor and decoder share these settings. The stage's own regex is off
// because the Split pattern has already cut the text, and no space is put before the first word.
nlohmann::ordered_json byteLevelStage() {
    return {{"type", "ByteLevel"}, {"add_prefix_space", false}, {"trim_offsets", false}, {"use_regex", false}};
}

}  // namespace

// The order of this list fixes token ids: an insertion shifts the characters after it, the extra
// characters and the added tokens. The list is built once and returned by reference, so a caller
// that wants to extend it copies it first.
const std::vector<std::string>& plantedCharacters() {
    // The crafted generation model's reply first, then the texts of the runtime
    // self test's embedding step, so the crafted embedding model sees characters.
    static const std::vector<std::string> characters{
        "思", "考", "这", "是", "一", "段", "测", "试", "文", "档", "的", "摘", "要", "。", "垫", "付", "差", "旅",
        "费", "用", "怎", "样", "才", "能", "拿", "回", "来", "给", "定", "条", "搜", "索", "查", "询", "，", "检",
        "与", "语", "义", "相", "关", "落", "员", "工", "出", "结", "束", "后", "需", "在", "十", "五", "个", "作",
        "日", "内", "提", "交", "发", "票", "和", "行", "程", "单", "经", "过", "部", "门", "主", "管", "审", "批",
        "以", "由", "财", "务", "处", "统", "把", "款", "项", "打", "到", "资", "卡", "所", "有", "会", "议", "室",
        "现", "都", "网", "户", "上", "预", "约", "可", "前", "三", "天", "订", "如", "果", "超", "分", "钟", "没",
        "人", "签", "系", "自", "动", "房", "间", "释", "放", "今", "气", "很", "好", "阳", "光", "明", "媚", "适",
        "合", "散", "步", "晴", "朗", "充", "沛", "外", "走"};
    return characters;
}

TinyTokenizer makeTinyTokenizer(const nlohmann::ordered_json& referenceConfig,
                                const std::vector<std::string>& extraCharacters) {
    // Presence is tested before the lookups further down, since indexing a const JSON object with
    // a missing key is undefined.
    if (!referenceConfig.contains("added_tokens_decoder") || !referenceConfig["added_tokens_decoder"].is_object() ||
        !referenceConfig.contains("chat_template")) {
        throw std::runtime_error("the reference tokenizer_config.json has no added tokens or chat template");
    }
    const auto& alphabet = workspace::engine::ByteLevelAlphabet::instance();
    nlohmann::ordered_json vocabulary = nlohmann::ordered_json::object();
    std::int64_t next = 0;
    // Each byte's id equals its value, 0 to 255, so any text can be encoded even when no merge
    // applies.
    for (int byte = 0; byte < 256; ++byte) vocabulary[alphabet.symbol(std::uint8_t(byte))] = next++;

    // A few merges of common English pieces, each building on tokens made before it.
    const std::vector<std::pair<std::string, std::string>> merges{
        {"Ġ", "t"}, {"h", "e"}, {"Ġt", "he"}, {"i", "n"}, {"e", "r"}, {"Ċ", "Ċ"}, {"Ġ", "a"}, {"o", "n"}};
    nlohmann::ordered_json mergeList = nlohmann::ordered_json::array();
    // These eight merges take ids 256 to 263. Their place in the list is also their priority, so
    // "Ġt" and "he" have to come before the merge that joins them into "Ġthe".
    for (const auto& [left, right] : merges) {
        vocabulary[left + right] = next++;
        mergeList.push_back({left, right});
    }
    // Each character of the crafted generation model's reply becomes one token,
    // so the reply is a chain of distinct tokens.
    std::vector<std::string> characters = plantedCharacters();
    characters.insert(characters.end(), extraCharacters.begin(), extraCharacters.end());
    for (const std::string& character : characters) {
        std::string joined;
        for (std::size_t i = 0; i < character.size(); ++i) {
            // The cast keeps UTF-8 bytes above 127 in the range 128 to 255 where char is signed.
            const std::string symbol = alphabet.symbol(std::uint8_t(character[i]));
            if (i == 0) {
                joined = symbol;
                continue;
            }
            // Characters that start with the same bytes share the prefix token, and a repeated
            // character adds nothing. "思" is E6 80 9D and needs two merges, E6 80 and then the
            // whole; "怎" is E6 80 8E, finds E6 80 already there and adds one.
            if (!vocabulary.contains(joined + symbol)) {
                vocabulary[joined + symbol] = next++;
                mergeList.push_back({joined, symbol});
            }
            joined += symbol;
        }
    }

    TinyTokenizer out;
    nlohmann::ordered_json added = nlohmann::ordered_json::array();
    nlohmann::ordered_json decoder = nlohmann::ordered_json::object();
    // Tokens keep the order of the reference, but its ids, the keys of this object, are dropped in
    // favour of the next free ones.
    for (const auto& [id, token] : referenceConfig["added_tokens_decoder"].items()) {
        const std::string content = token.at("content").get<std::string>();
        const bool special = token.at("special").get<bool>();
        added.push_back({{"id", next},
                         {"content", content},
                         {"single_word", false},
                         {"lstrip", false},
                         {"rstrip", false},
                         {"normalized", false},
                         {"special", special}});
        decoder[std::to_string(next)] = {{"content", content}, {"lstrip", false}, {"normalized", false},
                                         {"rstrip", false},    {"single_word", false}, {"special", special}};
        if (content == "<|endoftext|>") out.endOfTextId = next;
        if (content == "<|im_end|>") out.imEndId = next;
        if (content == "<think>") out.thinkId = next;
        if (content == "</think>") out.thinkEndId = next;
        ++next;
    }
    // Zero can mean "not found" because id 0 belongs to the first byte token. The two think ids
    // are not required and stay 0 when the reference has no such tokens.
    if (out.endOfTextId == 0 || out.imEndId == 0) {
        throw std::runtime_error("the reference tokenizer_config.json lacks <|endoftext|> or <|im_end|>");
    }
    out.vocabularySize = next;

    out.tokenizer = {
        {"version", "1.0"},
        {"truncation", nullptr},
        {"padding", nullptr},
        {"added_tokens", added},
        {"normalizer", {{"type", "NFC"}}},
        {"pre_tokenizer",
         {{"type", "Sequence"},
          {"pretokenizers",
           {{{"type", "Split"}, {"pattern", {{"Regex", kSplitPattern}}}, {"behavior", "Isolated"}, {"invert", false}},
            byteLevelStage()}}}},
        {"post_processor", byteLevelStage()},
        {"decoder", byteLevelStage()},
        {"model",
         {{"type", "BPE"},
          {"dropout", nullptr},
          {"unk_token", nullptr},
          {"continuing_subword_prefix", ""},
          {"end_of_word_suffix", ""},
          {"fuse_unk", false},
          {"byte_fallback", false},
          {"ignore_merges", false},
          {"vocab", vocabulary},
          {"merges", mergeList}}},
    };

    // The copy carries the chat template and the other settings over unchanged. Only the id table
    // is replaced, since the reference ids do not match the ones given here.
    out.tokenizerConfig = referenceConfig;
    out.tokenizerConfig["added_tokens_decoder"] = decoder;
    return out;
}

// Searches the finished JSON by exact content, so it also serves tokens that have no id field in
// TinyTokenizer.
std::int64_t addedTokenId(const TinyTokenizer& tokenizer, const std::string& content) {
    for (const auto& token : tokenizer.tokenizer["added_tokens"]) {
        if (token["content"] == content) return token["id"].get<std::int64_t>();
    }
    throw std::logic_error("no added token " + content);
}

}  // namespace sorvane::tools::tinymodels
