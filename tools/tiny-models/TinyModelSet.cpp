/*
 * Generates a set of tiny models that behave in known ways, together with catalogs that list their
 * files. A reference tokenizer config yields a small tokenizer, whose token ids are linked into
 * planted replies and captions and then turned into crafted weights. Each model is written into a
 * folder laid out like the hub cache, and its files are measured and hashed from disk once they
 * are complete. The descriptors built this way are written out twice, as they are and with
 * download addresses.
 */
#include "tiny-models/TinyModelSet.h"

#include "tiny-models/CraftedModels.h"
#include "tiny-models/ModelShape.h"
#include "tiny-models/SeededRandom.h"
#include "tiny-models/TinyTokenizer.h"
#include "tiny-models/WeightsWriter.h"
#include "workspace/models/LocalModelCatalog.h"
#include "workspace/models/ModelFileDigest.h"
#include "workspace/models/ModelFiles.h"
#include "workspace/models/engine/ByteLevelAlphabet.h"

#include <fstream>
#include <stdexcept>

namespace sorvane::tools::tinymodels {
namespace {

namespace fs = std::filesystem;
using workspace::LocalModelDescriptor;
using workspace::LocalModelRole;

// Binary mode keeps a line feed as one byte on each platform, so sizes and digests do not depend
// on where the set is made. The stream is closed before the check so that a failed flush is
// noticed too.
void writeText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) throw std::runtime_error(path.string() + ": cannot be written");
}

// Folds the repository name into the seed, so each repository gets its own stable revision. It
// stands for the name and seed, not for the content: changed weights under the same seed keep the
// same revision.
std::string revisionFor(const std::string& repository, std::uint64_t seed) {
    std::uint64_t mix = seed;
    // The cast to an unsigned byte gives the same result whether char is signed or not; the
    // product wraps modulo 2^64.
    for (char c : repository) mix = mix * 1099511628211ull + std::uint8_t(c);
    SeededRandom random(mix);
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    while (out.size() < 40) {
        std::uint64_t word = random.next();
        // Each word yields 16 hex digits, lowest four bits first, so 40 digits take three draws:
        // 16 + 16 + 8.
        for (int i = 0; i < 16 && out.size() < 40; ++i, word >>= 4) out += digits[word & 0xf];
    }
    return out;
}

// One row of the table that writeTinyModels loops over. The vision-language model needs more than
// a decoder shape and is built separately there.
struct TinyModel {
    LocalModelRole role;
    std::string repository;
    Qwen3Shape shape;
};

std::string catalogText(const std::vector<LocalModelDescriptor>& descriptors) {
    std::string text = "[\n";
    for (std::size_t i = 0; i < descriptors.size(); ++i) {
        // The comma goes after each entry but the last, as JSON allows no trailing one; an empty
        // list still gives a valid array.
        text += "  " + workspace::encodeLocalModelDescriptor(descriptors[i]) + (i + 1 < descriptors.size() ? ",\n" : "\n");
    }
    return text + "]\n";
}

// Finds the id of a text that must be a single token. The vocabulary is keyed by byte-level
// symbols, so the text is mapped byte by byte first: "文" is the bytes E6 96 87 and becomes three
// symbols that form one key.
std::int64_t vocabularyId(const TinyTokenizer& tokenizer, const std::string& text) {
    const auto& alphabet = workspace::engine::ByteLevelAlphabet::instance();
    std::string symbols;
    for (char byte : text) symbols += alphabet.symbol(std::uint8_t(byte));
    const auto& vocabulary = tokenizer.tokenizer["model"]["vocab"];
    // A text that would split into several tokens cannot be one end of a link, so a missing entry
    // stops the build instead of planting a broken chain.
    if (!vocabulary.contains(symbols)) throw std::logic_error("no single token for " + text);
    return vocabulary[symbols].get<std::int64_t>();
}

// The chat template with thinking switched off ends the prompt with "\n\n",
// one token: the chain starts there.
std::vector<std::pair<std::int64_t, std::int64_t>> replyLinks(const TinyTokenizer& tokenizer, PlantedReply reply) {
    const std::int64_t start = vocabularyId(tokenizer, "\n\n");
    std::vector<std::int64_t> tokens{start};
    // The two characters follow each other in a circle and nothing links to the end token, so the
    // reply runs until the caller stops it. `first` has two predecessors, which replyChainWeights
    // accepts.
    if (reply == PlantedReply::endless) {
        const std::int64_t first = vocabularyId(tokenizer, "文");
        const std::int64_t second = vocabularyId(tokenizer, "档");
        return {{start, first}, {first, second}, {second, first}};
    }
    // The same kind of circle, but over the three UTF-8 bytes of "文" as separate tokens. A reply
    // cut after one or two tokens of a round ends in the middle of a character.
    if (reply == PlantedReply::endlessBytes) {
        const std::int64_t lead = vocabularyId(tokenizer, "\xE6");
        const std::int64_t middle = vocabularyId(tokenizer, "\x96");
        const std::int64_t last = vocabularyId(tokenizer, "\x87");
        return {{start, lead}, {lead, middle}, {middle, last}, {last, lead}};
    }
    // The remaining replies are a straight line through a think block. No token may occur twice
    // before the end, or it would have two successors and replyChainWeights would throw.
    tokens.push_back(tokenizer.thinkId);
    tokens.push_back(vocabularyId(tokenizer, "思"));
    tokens.push_back(vocabularyId(tokenizer, "考"));
    tokens.push_back(tokenizer.thinkEndId);
    if (reply == PlantedReply::sentenceAfterThinkBlock) {
        // This has to be the single line feed: "\n\n" is the start of the chain and already leads
        // to the think token.
        tokens.push_back(vocabularyId(tokenizer, "\n"));
        for (const std::string& character : {"这", "是", "一", "段", "测", "试", "文", "档", "的", "摘", "要", "。"}) {
            tokens.push_back(vocabularyId(tokenizer, character));
        }
    }
    // The summary model's shape names this token as its end of sequence, so generation stops here
    // and the token needs no successor.
    tokens.push_back(tokenizer.imEndId);
    std::vector<std::pair<std::int64_t, std::int64_t>> links;
    // Links each token to the next, so n tokens give n - 1 links: 6 tokens and 5 links without the
    // sentence, 19 and 18 with it.
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) links.emplace_back(tokens[i], tokens[i + 1]);
    return links;
}

// A ChatML template whose user content may be a list of a picture and a text,
// as the vision-language models' templates allow.
constexpr const char* kVisionChatTemplate =
    "{% for message in messages %}{{ '<|im_start|>' + message['role'] + '\\n' }}"
    "{% if message['content'] is string %}{{ message['content'] }}{% else %}"
    "{% for part in message['content'] %}{% if part['type'] == 'image' %}"
    "{{ '<|vision_start|><|image_pad|><|vision_end|>' }}{% elif part['type'] == 'text' %}{{ part['text'] }}{% endif %}"
    "{% endfor %}{% endif %}{{ '<|im_end|>\\n' }}{% endfor %}"
    "{% if add_generation_prompt %}{{ '<|im_start|>assistant\\n' }}{% endif %}";

// Extra characters for the vision model's tokenizer. The caption also uses others, such as "的" and
// "。", which must come from the basic vocabulary, or vocabularyId throws.
const std::vector<std::string>& captionCharacters() {
    static const std::vector<std::string> characters{"白", "底", "红", "色", "圆", "形"};
    return characters;
}

// The generation prompt ends with a line feed; the caption follows it.
std::vector<std::pair<std::int64_t, std::int64_t>> captionLinks(const TinyTokenizer& tokenizer) {
    std::vector<std::int64_t> tokens{vocabularyId(tokenizer, "\n")};
    // The characters must all differ, as in replyLinks. With the line feed and the end token this
    // makes 11 tokens and 10 links.
    for (const char* character : {"白", "底", "上", "的", "红", "色", "圆", "形", "。"}) {
        tokens.push_back(vocabularyId(tokenizer, character));
    }
    tokens.push_back(tokenizer.imEndId);
    std::vector<std::pair<std::int64_t, std::int64_t>> links;
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) links.emplace_back(tokens[i], tokens[i + 1]);
    return links;
}

// The embedding model's tokenizer ends every text with <|endoftext|>, as the
// published embedding tokenizer does.
nlohmann::ordered_json withEndOfText(const TinyTokenizer& tokenizer) {
    // Works on a copy, because the summary model writes the same tokenizer without this step.
    auto json = tokenizer.tokenizer;
    // Saved before the assignment below replaces it, so that it can run as the first step of the
    // new sequence.
    const nlohmann::ordered_json byteLevel = json["post_processor"];
    // The template step puts the special token after the text's own tokens (sequence A), so the
    // last position, where bagOfTokensWeights gathers its mean, is always this token. Even an
    // empty text then yields one token.
    json["post_processor"] = {
        {"type", "Sequence"},
        {"processors",
         {byteLevel,
          {{"type", "TemplateProcessing"},
           {"single", {{{"Sequence", {{"id", "A"}, {"type_id", 0}}}}, {{"SpecialToken", {{"id", "<|endoftext|>"}, {"type_id", 0}}}}}},
           {"pair", nlohmann::ordered_json::array()},
           {"special_tokens",
            {{"<|endoftext|>", {{"id", "<|endoftext|>"}, {"ids", {tokenizer.endOfTextId}}, {"tokens", {"<|endoftext|>"}}}}}}}}}};
    return json;
}

}  // namespace

// "sorvane-tiny/Qwen3-tiny-4bit" becomes models--sorvane-tiny--Qwen3-tiny-4bit/snapshots/ followed
// by the revision. The same path serves the folder on disk and the download address, so the two
// stay in step.
fs::path hubCacheFolder(const LocalModelDescriptor& descriptor) {
    std::string dashed;
    for (char c : descriptor.repository) dashed += c == '/' ? std::string("--") : std::string(1, c);
    return fs::path("models--" + dashed) / "snapshots" / descriptor.revision;
}

TinyModelSet writeTinyModels(const TinyModelOptions& options) {
    std::ifstream referenceStream(options.referenceTokenizerConfig);
    if (!referenceStream) throw std::runtime_error(options.referenceTokenizerConfig.string() + ": cannot be read");
    const auto reference = nlohmann::ordered_json::parse(referenceStream);
    const TinyTokenizer tokenizer = makeTinyTokenizer(reference);

    // The shapes must meet the demands of the crafted weights. For the embedding model 4 · 128 · 2
    // = 1024 is the hidden size and 8 query heads are twice the 4 key heads; the summary model is
    // untied because a reply chain needs its own head.
    const std::vector<TinyModel> models{
        {LocalModelRole::textEmbedding, "sorvane-tiny/Qwen3-Embedding-tiny-4bit",
         Qwen3Shape{.hiddenSize = 1024, .intermediateSize = 1024, .layers = 1, .attentionHeads = 8, .keyValueHeads = 4,
                    .headDim = 128, .vocabularySize = tokenizer.vocabularySize, .tieWordEmbeddings = true,
                    .bosTokenId = tokenizer.endOfTextId, .eosTokenId = tokenizer.endOfTextId}},
        {LocalModelRole::textSummary, "sorvane-tiny/Qwen3-tiny-4bit",
         Qwen3Shape{.hiddenSize = 64, .intermediateSize = 128, .layers = 2, .attentionHeads = 4, .keyValueHeads = 2,
                    .headDim = 16, .vocabularySize = tokenizer.vocabularySize, .tieWordEmbeddings = false,
                    .bosTokenId = tokenizer.endOfTextId, .eosTokenId = tokenizer.imEndId}},
    };
    // Groups of 64 need matrix widths that are multiples of 64, which the hidden, intermediate and
    // query widths here are: 64, 128 and 1024.
    const engine::QuantisationSpec spec{.bits = 4, .groupSize = 64};

    TinyModelSet set;
    set.seedFolder = options.output / "seed";
    std::uint64_t modelSeed = options.seed;
    for (const auto& model : models) {
        LocalModelDescriptor descriptor;
        descriptor.role = model.role;
        descriptor.repository = model.repository;
        // Uses the unchanged options.seed, so a revision does not depend on the model's place in
        // the list.
        descriptor.revision = revisionFor(model.repository, options.seed);
        descriptor.license = "Apache-2.0";
        const fs::path folder = set.seedFolder / hubCacheFolder(descriptor);
        fs::create_directories(folder);
        writeText(folder / "config.json", qwen3Config(model.shape, spec).dump(2) + "\n");
        // Gives each model its own random embeddings. Reordering the models or adding one in front
        // changes the weights of those that follow.
        ++modelSeed;
        const bool embedding = model.role == LocalModelRole::textEmbedding;
        // The crafted weights and the writer below must get the same shape, since the sizes of the
        // crafted vectors follow from it.
        const CraftedWeights crafted = embedding ? bagOfTokensWeights(model.shape, tokenizer.endOfTextId, modelSeed)
                                                 : replyChainWeights(model.shape, replyLinks(tokenizer, options.reply), modelSeed);
        writeQwen3Weights(folder, model.shape, spec, modelSeed, WeightFill::Quantised, crafted);
        writeText(folder / "tokenizer.json", (embedding ? withEndOfText(tokenizer) : tokenizer.tokenizer).dump(2) + "\n");
        writeText(folder / "tokenizer_config.json", tokenizer.tokenizerConfig.dump(2) + "\n");
        // Runs after the last write to the folder, because the sizes and SHA-256 digests are taken
        // from the finished files. A file added to the model must also be named here, or the
        // catalog will not list it.
        for (const char* name : {"config.json", "model.safetensors", "model.safetensors.index.json",
                                 "tokenizer_config.json", "tokenizer.json"}) {
            const auto size = workspace::fileSize(folder / name);
            if (!size) throw std::runtime_error((folder / name).string() + ": cannot be read back");
            descriptor.files.push_back(
                {name, *size, workspace::fileDigestHex(folder / name, workspace::ExpectedDigest::Kind::sha256)});
        }
        set.catalog.push_back(std::move(descriptor));
    }

    {
        // A separate tokenizer with the caption's characters, so ids and vocabulary size must be
        // taken from `vision` in this block; those of `tokenizer` need not match.
        TinyTokenizer vision = makeTinyTokenizer(reference, captionCharacters());
        // Replaces the template before the config is written below, so that messages with a
        // picture render its three vision tokens.
        vision.tokenizerConfig["chat_template"] = kVisionChatTemplate;
        Qwen3VLShape shape;
        shape.text = Qwen3Shape{.hiddenSize = 64, .intermediateSize = 128, .layers = 2, .attentionHeads = 4,
                                .keyValueHeads = 2, .headDim = 16, .vocabularySize = vision.vocabularySize,
                                .tieWordEmbeddings = false, .bosTokenId = vision.endOfTextId, .eosTokenId = vision.imEndId};
        // The config has to name the same ids that the template's picture tokens encode to, or the
        // picture's place in the prompt would not be found.
        shape.imageTokenId = addedTokenId(vision, "<|image_pad|>");
        shape.visionStartTokenId = addedTokenId(vision, "<|vision_start|>");
        shape.visionEndTokenId = addedTokenId(vision, "<|vision_end|>");
        LocalModelDescriptor descriptor;
        descriptor.role = LocalModelRole::mediaCaption;
        descriptor.repository = "sorvane-tiny/Qwen3-VL-tiny-4bit";
        descriptor.revision = revisionFor(descriptor.repository, options.seed);
        descriptor.license = "Apache-2.0";
        descriptor.isOptional = true;
        const fs::path folder = set.seedFolder / hubCacheFolder(descriptor);
        fs::create_directories(folder);
        writeText(folder / "config.json", qwen3VLConfig(shape, spec).dump(2) + "\n");
        writeText(folder / "preprocessor_config.json", qwen3VLPreprocessorConfig(shape).dump(2) + "\n");
        ++modelSeed;
        // The crafted weights cover the decoder alone, as replyChainWeights knows only shape.text.
        // Its next token depends on the current one, so the caption is the same whatever the
        // picture shows.
        writeQwen3VLWeights(folder, shape, spec, modelSeed, replyChainWeights(shape.text, captionLinks(vision), modelSeed));
        writeText(folder / "tokenizer.json", vision.tokenizer.dump(2) + "\n");
        writeText(folder / "tokenizer_config.json", vision.tokenizerConfig.dump(2) + "\n");
        for (const char* name : {"config.json", "preprocessor_config.json", "model.safetensors",
                                 "model.safetensors.index.json", "tokenizer_config.json", "tokenizer.json"}) {
            const auto size = workspace::fileSize(folder / name);
            if (!size) throw std::runtime_error((folder / name).string() + ": cannot be read back");
            descriptor.files.push_back(
                {name, *size, workspace::fileDigestHex(folder / name, workspace::ExpectedDigest::Kind::sha256)});
        }
        set.catalog.push_back(std::move(descriptor));
    }

    set.catalogFile = options.output / "catalog.json";
    writeText(set.catalogFile, catalogText(set.catalog));
    // Edits a copy, so that set.catalog and catalog.json keep their descriptors without these
    // addresses.
    auto downloadable = set.catalog;
    for (auto& descriptor : downloadable) {
        // generic_string gives forward slashes on each platform, as a URL needs. The slash is
        // added here, so downloadBase is expected without one at its end.
        descriptor.downloadBaseURL = options.downloadBase + "/" + hubCacheFolder(descriptor).generic_string();
    }
    set.downloadCatalogFile = options.output / "catalog-download.json";
    writeText(set.downloadCatalogFile, catalogText(downloadable));
    return set;
}

}  // namespace sorvane::tools::tinymodels
