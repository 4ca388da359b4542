#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sorvane::workspace::engine {

/// A token the file adds beside the merges (`<|im_start|>`, `<think>`, ...).
struct AddedToken {
    std::int32_t id = 0;
    std::string content;
    bool special = false;
    bool lstrip = false;
    bool rstrip = false;
};

/// Byte-level BPE as a `tokenizer.json` describes it: NFC, the Split regex, the
/// byte alphabet, ranked merges, added tokens matched before splitting, and the
/// ByteLevel / TemplateProcessing post-processors. Loading is strict: any type
/// or option this class does not implement is a load error, never a guess.
/// Encoding is safe from several threads.
class BpeTokenizer {
public:
    /// Throws EngineError(MalformedTokenizer) naming the file and the key at fault.
    static std::shared_ptr<const BpeTokenizer> fromFile(const std::filesystem::path& path);
    static std::shared_ptr<const BpeTokenizer> fromJson(std::string_view text, const std::string& file);

    ~BpeTokenizer();

    /// Malformed UTF-8 in `text` is read as U+FFFD.
    std::vector<std::int32_t> encode(std::string_view text, bool addSpecialTokens) const;
    /// Ids the vocabulary lacks are left out; undecodable bytes become U+FFFD.
    /// With `cutShort` (the ids end where a budget ran out) the bytes at the end
    /// that only begin a character are left out instead.
    std::string decode(std::span<const std::int32_t> ids, bool skipSpecialTokens, bool cutShort = false) const;

    std::optional<std::int32_t> tokenToId(std::string_view token) const;
    std::optional<std::string> idToToken(std::int32_t id) const;
    bool isSpecial(std::int32_t id) const;
    std::size_t vocabularySize() const { return tokens_.size(); }
    const std::vector<AddedToken>& addedTokens() const { return added_; }

    struct Pieces;  // the compiled split regex

private:
    BpeTokenizer();
    void encodeText(std::string_view text, std::vector<std::int32_t>& out) const;
    void encodePiece(const std::string& symbols, std::vector<std::int32_t>& out) const;

    std::unordered_map<std::string, std::int32_t> vocabulary_;
    std::vector<std::string> tokens_;   // by id; empty where no token
    std::vector<std::uint8_t> special_;  // by id
    std::unordered_map<std::string, std::int32_t> mergeRanks_;  // "left right"
    std::vector<AddedToken> added_;
    std::unique_ptr<Pieces> pieces_;
    bool normaliseNfc_ = false;
    bool addPrefixSpace_ = false;
    // What the post-processor puts around a text when asked for special tokens.
    std::vector<std::int32_t> prefix_;
    std::vector<std::int32_t> suffix_;

    static constexpr std::size_t kCacheLimit = 1 << 16;
    mutable std::mutex cacheMutex_;
    mutable std::unordered_map<std::string, std::vector<std::int32_t>> cache_;
};

}  // namespace sorvane::workspace::engine
