/*
 * Turns text into token ids and back, with tables read once from a tokenizer's JSON. Loading
 * checks the JSON and fills the tables, after which the object is handed out as const. Encoding
 * cuts the text at added tokens, normalises and splits the stretches between them by regex, then
 * merges the symbols of a piece by rank and looks up their ids. Decoding gathers symbols and maps
 * them back to bytes. The tables are read without a lock, since only the piece cache changes after
 * loading, and that happens under cacheMutex_.
 */
#include "workspace/models/engine/BpeTokenizer.h"

#include "workspace/models/engine/ByteLevelAlphabet.h"
#include "workspace/models/engine/EngineError.h"
#include "workspace/models/engine/JsonFile.h"

#include <unicode/normalizer2.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <sstream>

namespace sorvane::workspace::engine {

// Kept out of the header so that users of the tokenizer do not need the ICU regex headers.
struct BpeTokenizer::Pieces {
    std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

// The pattern ByteLevel splits with when it does its own splitting.
constexpr const char* kByteLevelPattern = R"('s|'t|'re|'ve|'m|'ll|'d| ?\p{L}+| ?\p{N}+| ?[^\s\p{L}\p{N}]+|\s+(?!\S)|\s+)";

// 64 MiB. It bounds the file before it is read and the JSON text again when it is parsed, so
// fromJson has the same limit when called directly.
constexpr std::size_t kMaxTokenizerBytes = 64u << 20;

// Checked access to the JSON. Its errors carry the file name, and the callers pass the place as
// `where`, so a message points at the key at fault.
struct Loader {
    std::string file;

    [[noreturn]] void fail(const std::string& what) const {
        throw EngineError(EngineErrorCode::MalformedTokenizer, file + ": " + what);
    }

    const nlohmann::json& member(const nlohmann::json& object, const char* key, const std::string& where) const {
        // The const operator[] of the JSON library must not be used with a missing key, so
        // presence is checked first.
        if (!object.is_object() || !object.contains(key)) {
            fail(where + " lacks " + key);
        }
        return object[key];
    }

    std::string type(const nlohmann::json& object, const std::string& where) const {
        const auto& value = member(object, "type", where);
        if (!value.is_string()) {
            fail(where + ".type is not a string");
        }
        return value.get<std::string>();
    }

    bool flag(const nlohmann::json& object, const char* key, bool fallback) const {
        // An explicit null counts as absent and gives the fallback; a value of another type is an
        // error instead of being converted.
        if (!object.contains(key) || object[key].is_null()) {
            return fallback;
        }
        if (!object[key].is_boolean()) {
            fail(std::string(key) + " is not a boolean");
        }
        return object[key].get<bool>();
    }

    bool emptyOrNull(const nlohmann::json& object, const char* key) const {
        return !object.contains(key) || object[key].is_null() || (object[key].is_string() && object[key] == "");
    }
};

std::string quoteForRegex(const std::string& literal) {
    std::string out = "\\Q";
    for (std::size_t i = 0; i < literal.size(); ++i) {
        if (literal.compare(i, 2, "\\E") == 0) {
            // A literal \E would end the quoting early. It closes the quote, matches a backslash
            // and an E, and opens a new quote: a\Eb becomes \Qa\E\\E\Qb\E.
            out += "\\E\\\\E\\Q";
            ++i;
        } else {
            out.push_back(literal[i]);
        }
    }
    return out + "\\E";
}

// Splits by code point, not by grapheme, because the merges work on single symbols of the byte
// alphabet.
std::vector<std::string> utf8Characters(const std::string& text) {
    std::vector<std::string> out;
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = std::int32_t(text.size());
    std::int32_t i = 0;
    while (i < length) {
        const std::int32_t start = i;
        U8_FWD_1(data, i, length);
        out.emplace_back(text.substr(std::size_t(start), std::size_t(i - start)));
    }
    return out;
}

}  // namespace

// Constructor and destructor are defined here, where Pieces is complete; the unique_ptr to it
// could not be destroyed from the header.
BpeTokenizer::BpeTokenizer() = default;
BpeTokenizer::~BpeTokenizer() = default;

std::shared_ptr<const BpeTokenizer> BpeTokenizer::fromFile(const std::filesystem::path& path) {
    const std::string file = path.filename().string();
    std::error_code error;
    // The error_code overload reports a missing file as an EngineError rather than a filesystem
    // exception. Checking the size first keeps an oversized file out of memory.
    const auto size = std::filesystem::file_size(path, error);
    if (error) {
        throw EngineError(EngineErrorCode::FileUnreadable, file + ": " + error.message());
    }
    if (size > kMaxTokenizerBytes) {
        throw EngineError(EngineErrorCode::MalformedTokenizer, file + ": larger than the tokenizer limit");
    }
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream contents;
    contents << stream.rdbuf();
    // Only a failed open or read sets the state of `stream`. Inserting an empty file marks
    // `contents` instead, so an empty file passes here and is left to the JSON check.
    if (!stream) {
        throw EngineError(EngineErrorCode::FileUnreadable, file + ": cannot be read");
    }
    return fromJson(contents.str(), file);
}

std::shared_ptr<const BpeTokenizer> BpeTokenizer::fromJson(std::string_view text, const std::string& file) {
    const Loader loader{file};
    const auto json = parseLimitedJson(text, file, {kMaxTokenizerBytes, 32}, EngineErrorCode::MalformedTokenizer);
    if (!json.is_object()) {
        loader.fail("not a JSON object");
    }
    // make_shared cannot reach the private constructor. The object stays mutable only inside this
    // function; callers receive it as const.
    std::shared_ptr<BpeTokenizer> tokenizer(new BpeTokenizer());
    auto& t = *tokenizer;

    // The model: vocabulary and merges.
    const auto& model = loader.member(json, "model", "tokenizer");
    if (loader.type(model, "model") != "BPE") {
        loader.fail("model type " + loader.type(model, "model") + " is not supported");
    }
    if (loader.flag(model, "byte_fallback", false)) {
        loader.fail("model.byte_fallback is not supported");
    }
    if (model.contains("dropout") && !model["dropout"].is_null()) {
        loader.fail("model.dropout is not supported");
    }
    if (!loader.emptyOrNull(model, "continuing_subword_prefix") || !loader.emptyOrNull(model, "end_of_word_suffix")) {
        loader.fail("model subword prefixes and suffixes are not supported");
    }
    if (model.contains("unk_token") && !model["unk_token"].is_null()) {
        loader.fail("model.unk_token is not supported by a byte-level vocabulary");
    }
    const bool ignoreMerges = loader.flag(model, "ignore_merges", false);
    const auto& vocab = loader.member(model, "vocab", "model");
    if (!vocab.is_object()) {
        loader.fail("model.vocab is not an object");
    }
    // Ids index tokens_ directly, so one huge id would force a huge allocation. The largest id
    // accepted is 16777215.
    constexpr std::int64_t kMaxId = 1 << 24;
    const auto place = [&](const std::string& token, std::int64_t id) {
        if (id < 0 || id >= kMaxId) {
            loader.fail("token id " + std::to_string(id) + " is out of range");
        }
        // tokens_ and special_ grow together, which lets decode index special_ after checking the
        // id against tokens_ alone. Ids that are skipped over stay as empty strings, meaning no
        // token.
        if (std::size_t(id) >= t.tokens_.size()) {
            t.tokens_.resize(std::size_t(id) + 1);
            t.special_.resize(std::size_t(id) + 1, 0);
        }
        // A later token with the same id replaces the earlier text, so an added token overrides a
        // vocabulary entry here.
        t.tokens_[std::size_t(id)] = token;
    };
    for (const auto& [token, id] : vocab.items()) {
        if (!id.is_number_integer()) {
            loader.fail("model.vocab id of " + token + " is not an integer");
        }
        t.vocabulary_[token] = id.get<std::int32_t>();
        place(token, id.get<std::int64_t>());
    }
    const auto& merges = loader.member(model, "merges", "model");
    if (!merges.is_array()) {
        loader.fail("model.merges is not an array");
    }
    std::int32_t rank = 0;
    for (const auto& merge : merges) {
        std::string key;
        if (merge.is_string()) {
            key = merge.get<std::string>();
            // The single space separates the two symbols, and encodePiece builds its lookup key in
            // the same form. A string with more or fewer spaces could not be split without doubt.
            if (std::count(key.begin(), key.end(), ' ') != 1) {
                loader.fail("merge \"" + key + "\" is not two symbols");
            }
        } else if (merge.is_array() && merge.size() == 2 && merge[0].is_string() && merge[1].is_string()) {
            key = merge[0].get<std::string>() + " " + merge[1].get<std::string>();
        } else {
            loader.fail("merge " + std::to_string(rank) + " is not a pair of symbols");
        }
        // The position in the list is the rank, and a lower rank merges earlier. A repeated pair
        // keeps its first rank, because emplace does not overwrite, but still uses up a number.
        t.mergeRanks_.emplace(std::move(key), rank++);
    }
    if (ignoreMerges) {
        loader.fail("model.ignore_merges is not supported");
    }

    // Added tokens.
    if (json.contains("added_tokens")) {
        if (!json["added_tokens"].is_array()) {
            loader.fail("added_tokens is not an array");
        }
        for (const auto& entry : json["added_tokens"]) {
            AddedToken token;
            const auto& id = loader.member(entry, "id", "added token");
            const auto& content = loader.member(entry, "content", "added token");
            // Empty content would match at every position in encode without moving forward, so it
            // is refused here.
            if (!id.is_number_integer() || !content.is_string() || content.get<std::string>().empty()) {
                loader.fail("added token needs an integer id and non-empty content");
            }
            token.id = id.get<std::int32_t>();
            token.content = content.get<std::string>();
            token.special = loader.flag(entry, "special", false);
            token.lstrip = loader.flag(entry, "lstrip", false);
            token.rstrip = loader.flag(entry, "rstrip", false);
            if (loader.flag(entry, "single_word", false)) {
                loader.fail("added token " + token.content + ": single_word is not supported");
            }
            // Has to come before the write to special_, since place makes room for the id.
            place(token.content, token.id);
            t.special_[std::size_t(token.id)] = token.special ? 1 : 0;
            // An added token that is also in the vocabulary takes the id given here. The key is
            // the literal text, not its byte-alphabet form.
            t.vocabulary_[token.content] = token.id;
            t.added_.push_back(std::move(token));
        }
    }
    // Longest first, so "<|im_start|>" wins over any token it starts with.
    std::stable_sort(t.added_.begin(), t.added_.end(),
                     [](const AddedToken& a, const AddedToken& b) { return a.content.size() > b.content.size(); });

    // Normaliser.
    if (json.contains("normalizer") && !json["normalizer"].is_null()) {
        const auto type = loader.type(json["normalizer"], "normalizer");
        if (type != "NFC") {
            loader.fail("normalizer " + type + " is not supported");
        }
        t.normaliseNfc_ = true;
    }

    // Pre-tokeniser: a Split by regex then ByteLevel without its own regex, or ByteLevel alone.
    std::string pattern;
    bool byteLevelSeen = false;
    // Handles one step, and the order of steps matters: a Split must come before ByteLevel, and at
    // most one of the two may supply the regex. Both store it in `pattern`, which is compiled once
    // after the steps are read.
    const auto readPreTokenizer = [&](const nlohmann::json& step) {
        const auto type = loader.type(step, "pre_tokenizer");
        if (type == "Split") {
            if (!pattern.empty() || byteLevelSeen) {
                loader.fail("only one Split before ByteLevel is supported");
            }
            const auto& source = loader.member(step, "pattern", "Split");
            if (source.contains("Regex") && source["Regex"].is_string()) {
                pattern = source["Regex"].get<std::string>();
            } else if (source.contains("String") && source["String"].is_string()) {
                pattern = quoteForRegex(source["String"].get<std::string>());
            } else {
                loader.fail("Split.pattern is neither Regex nor String");
            }
            // encodeText keeps matches and the text between them as separate pieces, which is what
            // Isolated means; another behaviour would cut the text differently and change the ids.
            if (!step.contains("behavior") || step["behavior"] != "Isolated" || loader.flag(step, "invert", false)) {
                loader.fail("Split supports only the Isolated behaviour without invert");
            }
        } else if (type == "ByteLevel") {
            if (byteLevelSeen) {
                loader.fail("ByteLevel appears twice");
            }
            byteLevelSeen = true;
            t.addPrefixSpace_ = loader.flag(step, "add_prefix_space", false);
            // use_regex counts as true when absent, so a ByteLevel step after a Split has to
            // switch it off explicitly.
            if (loader.flag(step, "use_regex", true)) {
                if (!pattern.empty()) {
                    loader.fail("ByteLevel with its own regex after a Split is not supported");
                }
                pattern = kByteLevelPattern;
            }
        } else {
            loader.fail("pre-tokenizer " + type + " is not supported");
        }
    };
    const auto& preTokenizer = loader.member(json, "pre_tokenizer", "tokenizer");
    if (loader.type(preTokenizer, "pre_tokenizer") == "Sequence") {
        const auto& steps = loader.member(preTokenizer, "pretokenizers", "pre_tokenizer");
        if (!steps.is_array()) {
            loader.fail("pre_tokenizer.pretokenizers is not an array");
        }
        for (const auto& step : steps) {
            readPreTokenizer(step);
        }
    } else {
        readPreTokenizer(preTokenizer);
    }
    if (!byteLevelSeen) {
        loader.fail("pre_tokenizer has no ByteLevel step");
    }
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    t.pieces_ = std::make_unique<Pieces>();
    // The pattern is compiled once and shared by later calls; a failed compile ends loading before
    // anything can use it.
    t.pieces_->pattern.reset(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, where, status));
    if (U_FAILURE(status)) {
        loader.fail("Split regex does not compile: " + std::string(u_errorName(status)));
    }

    // Post-processor.
    const auto readPostProcessor = [&](const nlohmann::json& step, auto& self) -> void {
        const auto type = loader.type(step, "post_processor");
        if (type == "ByteLevel") {
            return;  // it only moves offsets
        }
        if (type == "Sequence") {
            const auto& steps = loader.member(step, "processors", "post_processor");
            if (!steps.is_array()) {
                loader.fail("post_processor.processors is not an array");
            }
            for (const auto& inner : steps) {
                self(inner, self);
            }
            return;
        }
        if (type != "TemplateProcessing") {
            loader.fail("post-processor " + type + " is not supported");
        }
        const auto& single = loader.member(step, "single", "TemplateProcessing");
        const auto& specials = loader.member(step, "special_tokens", "TemplateProcessing");
        if (!single.is_array()) {
            loader.fail("TemplateProcessing.single is not an array");
        }
        // Marks the place of the text within the template: ids before it go to prefix_, ids after
        // it to suffix_. A template of token 1, sequence A, token 2 gives prefix {1} and suffix
        // {2}.
        bool sequenceSeen = false;
        for (const auto& piece : single) {
            if (piece.contains("Sequence")) {
                const auto& sequence = piece["Sequence"];
                if (!sequence.is_object() || !sequence.contains("id") || sequence["id"] != "A" || sequenceSeen) {
                    loader.fail("TemplateProcessing.single must hold sequence A once");
                }
                sequenceSeen = true;
                continue;
            }
            const auto& special = loader.member(piece, "SpecialToken", "TemplateProcessing piece");
            const auto& name = loader.member(special, "id", "SpecialToken");
            if (!name.is_string() || !specials.contains(name.get<std::string>())) {
                loader.fail("TemplateProcessing names an unknown special token");
            }
            const auto& ids = loader.member(specials[name.get<std::string>()], "ids", "special token");
            if (!ids.is_array()) {
                loader.fail("special token ids are not an array");
            }
            for (const auto& id : ids) {
                if (!id.is_number_integer()) {
                    loader.fail("special token id is not an integer");
                }
                (sequenceSeen ? t.suffix_ : t.prefix_).push_back(id.get<std::int32_t>());
            }
        }
        if (!sequenceSeen) {
            loader.fail("TemplateProcessing.single lacks sequence A");
        }
    };
    if (json.contains("post_processor") && !json["post_processor"].is_null()) {
        readPostProcessor(json["post_processor"], readPostProcessor);
    }

    // Decoder.
    const auto& decoder = loader.member(json, "decoder", "tokenizer");
    if (loader.type(decoder, "decoder") != "ByteLevel") {
        loader.fail("decoder " + loader.type(decoder, "decoder") + " is not supported");
    }
    return tokenizer;
}

void BpeTokenizer::encodePiece(const std::string& symbols, std::vector<std::int32_t>& out) const {
    {
        // The lock covers only the lookup and, later, the insertion, so slow merging does not hold
        // up other threads. Two threads may work out the same piece at once; they get the same ids
        // and the first insertion stays.
        std::lock_guard lock(cacheMutex_);
        if (const auto hit = cache_.find(symbols); hit != cache_.end()) {
            out.insert(out.end(), hit->second.begin(), hit->second.end());
            return;
        }
    }
    std::vector<std::string> parts = utf8Characters(symbols);
    while (parts.size() > 1) {
        std::int32_t bestRank = std::numeric_limits<std::int32_t>::max();
        std::size_t best = 0;
        // Looks for the adjacent pair of lowest rank across the whole piece, not the first pair
        // that can merge. With ranks "b c" 0 and "a b" 1, the symbols a b c become a bc, and ab is
        // not formed.
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            const auto rank = mergeRanks_.find(parts[i] + " " + parts[i + 1]);
            if (rank != mergeRanks_.end() && rank->second < bestRank) {
                bestRank = rank->second;
                best = i;
            }
        }
        if (bestRank == std::numeric_limits<std::int32_t>::max()) {
            break;
        }
        // Merge every occurrence of the best pair, left to right.
        const std::string left = parts[best];
        const std::string right = parts[best + 1];
        std::vector<std::string> merged;
        merged.reserve(parts.size());
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i + 1 < parts.size() && parts[i] == left && parts[i + 1] == right) {
                merged.push_back(left + right);
                // Skips the right half, so a symbol takes part in one merge per pass: a a a with
                // the pair "a a" becomes aa a.
                ++i;
            } else {
                merged.push_back(std::move(parts[i]));
            }
        }
        parts = std::move(merged);
    }
    std::vector<std::int32_t> ids;
    ids.reserve(parts.size());
    for (const auto& part : parts) {
        const auto id = vocabulary_.find(part);
        if (id != vocabulary_.end()) {
            ids.push_back(id->second);
            continue;
        }
        // A vocabulary without some byte: fall back to the single symbols it has.
        for (const auto& symbol : utf8Characters(part)) {
            // A symbol without an entry of its own adds no id.
            if (const auto single = vocabulary_.find(symbol); single != vocabulary_.end()) {
                ids.push_back(single->second);
            }
        }
    }
    // Copy to the output before the ids are moved into the cache below.
    out.insert(out.end(), ids.begin(), ids.end());
    std::lock_guard lock(cacheMutex_);
    // Drops the whole cache at 65536 pieces. This bounds memory without tracking use, and costs
    // only recomputation.
    if (cache_.size() >= kCacheLimit) {
        cache_.clear();
    }
    cache_.emplace(symbols, std::move(ids));
}

void BpeTokenizer::encodeText(std::string_view text, std::vector<std::int32_t>& out) const {
    if (text.empty()) {
        return;
    }
    // Offsets from here on count UTF-16 units of this string, not bytes of the input. The caller
    // has already made the text valid UTF-8.
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), std::int32_t(text.size())));
    if (normaliseNfc_) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
        // If ICU cannot supply its NFC data, the text is encoded as it stands.
        if (U_SUCCESS(status)) {
            unicode = nfc->normalize(unicode, status);
        }
    }
    // Applies to each non-empty stretch between added tokens, not just to the start of the input.
    // It must precede the matcher, which refers to this string and needs it unchanged.
    if (addPrefixSpace_ && !unicode.startsWith(u" ")) {
        unicode.insert(0, u' ');
    }
    UErrorCode status = U_ZERO_ERROR;
    // The compiled pattern can be shared between threads, but a matcher holds the state of one
    // search, so each call makes its own.
    std::unique_ptr<icu::RegexMatcher> matcher(pieces_->pattern->matcher(unicode, status));
    if (U_FAILURE(status)) {
        throw EngineError(EngineErrorCode::MalformedTokenizer, "tokenizer regex cannot run");
    }
    const auto& alphabet = ByteLevelAlphabet::instance();
    const auto emit = [&](std::int32_t begin, std::int32_t end) {
        if (end <= begin) {
            return;
        }
        std::string bytes;
        // Goes back to UTF-8 because the alphabet maps single bytes to symbols; a character of two
        // bytes such as é becomes two symbols.
        unicode.tempSubStringBetween(begin, end).toUTF8String(bytes);
        encodePiece(alphabet.encode(bytes), out);
    };
    // Isolated: each match is a piece, and so is any text between matches.
    std::int32_t last = 0;
    while (matcher->find(status) && U_SUCCESS(status)) {
        const std::int32_t start = matcher->start(status);
        const std::int32_t end = matcher->end(status);
        // Emits the gap before the match first, so nothing is lost. A pattern that matches only
        // letters cuts "ab, cd" into "ab", ", " and "cd".
        emit(last, start);
        emit(start, end);
        last = end;
        if (end == start) {
            break;  // the pattern matched nothing; stop rather than loop
        }
    }
    // The text after the last match, or the whole text if nothing matched.
    emit(last, unicode.length());
}

std::vector<std::int32_t> BpeTokenizer::encode(std::string_view input, bool addSpecialTokens) const {
    const std::string text = toValidUtf8(input);
    std::vector<std::int32_t> out;
    // The flag governs only what the template puts around the text. Added tokens written in the
    // input are recognised either way.
    if (addSpecialTokens) {
        out = prefix_;
    }
    std::size_t segmentStart = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const AddedToken* match = nullptr;
        // added_ is sorted by length, so the first hit is the longest. compare clips at the end of
        // the text, so a token cut off there does not match.
        for (const auto& token : added_) {
            if (text.compare(i, token.content.size(), token.content) == 0) {
                match = &token;
                break;
            }
        }
        if (match == nullptr) {
            ++i;
            continue;
        }
        std::size_t segmentEnd = i;
        if (match->lstrip) {
            // Stops at segmentStart so as not to reach back into the previous token. With lstrip,
            // "hi <x>" encodes "hi" and then the token, and the space is dropped.
            while (segmentEnd > segmentStart && (text[segmentEnd - 1] == ' ' || text[segmentEnd - 1] == '\t' ||
                                                 text[segmentEnd - 1] == '\n' || text[segmentEnd - 1] == '\r')) {
                --segmentEnd;
            }
        }
        // Goes out before the token's id to keep the order of the text. Two added tokens side by
        // side give an empty stretch, which adds nothing.
        encodeText(std::string_view(text).substr(segmentStart, segmentEnd - segmentStart), out);
        out.push_back(match->id);
        i += match->content.size();
        if (match->rstrip) {
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) {
                ++i;
            }
        }
        // Set after the rstrip loop, so the white space skipped there belongs to no stretch.
        segmentStart = i;
    }
    encodeText(std::string_view(text).substr(segmentStart), out);
    if (addSpecialTokens) {
        out.insert(out.end(), suffix_.begin(), suffix_.end());
    }
    return out;
}

std::string BpeTokenizer::decode(std::span<const std::int32_t> ids, bool skipSpecialTokens, bool cutShort) const {
    const auto& alphabet = ByteLevelAlphabet::instance();
    std::string out;
    std::string pending;
    // Symbols are gathered and converted together because the bytes of one character may be spread
    // over several ids; converting id by id would turn each part into U+FFFD.
    const auto flush = [&](bool atEnd = false) {
        std::string bytes = alphabet.decode(pending);
        // Has to run before toValidUtf8, which would replace the unfinished bytes. If the ids end
        // after the first of the two bytes of é, that byte is dropped. Earlier flushes do not
        // trim, as they are not where the ids ran out.
        if (atEnd && cutShort) bytes.resize(bytes.size() - unfinishedCharacterLength(bytes));
        out += toValidUtf8(bytes);
        pending.clear();
    };
    for (const std::int32_t id : ids) {
        if (id < 0 || std::size_t(id) >= tokens_.size() || tokens_[std::size_t(id)].empty()) {
            continue;
        }
        const bool added = std::any_of(added_.begin(), added_.end(), [&](const AddedToken& t) { return t.id == id; });
        if (!added) {
            pending += tokens_[std::size_t(id)];
            continue;
        }
        // A skipped token does not flush, so ordinary symbols on either side of it are still
        // decoded together.
        if (skipSpecialTokens && special_[std::size_t(id)] != 0) {
            continue;
        }
        flush();
        // The content of an added token is plain text, so it bypasses the alphabet. What came
        // before it has to be flushed first.
        out += tokens_[std::size_t(id)];
    }
    flush(true);
    return out;
}

std::optional<std::int32_t> BpeTokenizer::tokenToId(std::string_view token) const {
    // Ordinary tokens are stored in byte-alphabet form, so a caller must pass that form; added
    // tokens are found by their literal text.
    const auto where = vocabulary_.find(std::string(token));
    if (where == vocabulary_.end()) {
        return std::nullopt;
    }
    return where->second;
}

std::optional<std::string> BpeTokenizer::idToToken(std::int32_t id) const {
    // An empty entry is a gap between ids, reported like an id out of range.
    if (id < 0 || std::size_t(id) >= tokens_.size() || tokens_[std::size_t(id)].empty()) {
        return std::nullopt;
    }
    return tokens_[std::size_t(id)];
}

bool BpeTokenizer::isSpecial(std::int32_t id) const {
    // True only for added tokens flagged special in the JSON; plain vocabulary entries and
    // out-of-range ids give false.
    return id >= 0 && std::size_t(id) < special_.size() && special_[std::size_t(id)] != 0;
}

}  // namespace sorvane::workspace::engine
