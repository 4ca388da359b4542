// One caption of a 512×512 picture on a random-weight model of the catalog's
// vision-language shapes (Qwen3-VL-2B, 4-bit; written under the temporary folder
// when the program starts), on 8 threads: the vision tower, the prompt with its
// 256 merged tokens, then 120 decoded tokens (the caption budget; random weights
// rarely stop sooner, so the budget is always used). The goal is the caption's
// 60 s time limit.

#include "tiny-models/ModelShape.h"
#include "tiny-models/RealShapeModels.h"
#include "workspace/models/engine/JsonFile.h"
#include "workspace/models/engine/EngineError.h"
#include "workspace/models/engine/VisionLanguageModel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <unistd.h>

namespace {

using namespace sorvane::workspace::engine;
using Seconds = std::chrono::duration<double>;
using Clock = std::chrono::steady_clock;

// Runs the caption steps by hand on one random picture and a random prompt: image patches go
// through the vision model, the resulting features are merged into the expanded prompt during
// prefill, and the decoder then adds one token at a time. Prefill and decoding share a key-value
// cache, so they must run in that order. Clock readings between the stages split the total into
// three figures. The model is written to disk and loaded once, before the timed loop.
constexpr std::size_t kThreads = 8;
constexpr std::size_t kSide = 512;
constexpr std::size_t kCaptionTokens = 120;

struct RealShapeCaptionModel {
    std::filesystem::path folder;
    VisionLanguageModel model;

    // The order matters: the files must exist before they are read, and the parsed config supplies
    // the vision and text settings for the two loads.
    RealShapeCaptionModel() {
        folder = std::filesystem::temp_directory_path() / ("sorvane-caption-bench-" + std::to_string(::getpid()));
        sorvane::tools::tinymodels::writeRealShapeCaptionModel(folder, 1);
        model.config = Qwen3VLConfig::fromJson(readLimitedJson(folder / "config.json", {}, EngineErrorCode::MalformedConfig),
                                               readLimitedJson(folder / "preprocessor_config.json", {},
                                                               EngineErrorCode::MalformedConfig));
        model.vision = Qwen3VisionModel::load(folder, model.config.vision);
        model.decoder = Qwen3Model::load(folder, model.config.text, "language_model.");
        model.pool = std::make_shared<ThreadPool>(kThreads);
    }
    ~RealShapeCaptionModel() {
        // Drops the loaded parts while their files still exist, then deletes the folder.
        model = {};
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

void BM_CaptionAtRealShapes(benchmark::State& state) {
    // Static, so the model is written and loaded once even if the benchmark function is entered
    // again.
    static RealShapeCaptionModel real;
    auto& m = real.model;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> pixel(-1.0f, 1.0f);
    VisionImage image{kSide, kSide, std::vector<float>(3 * kSide * kSide)};
    std::generate(image.planes.begin(), image.planes.end(), [&] { return pixel(random); });
    // The caption prompt around one picture: about 20 tokens before, 40 after.
    std::uniform_int_distribution<std::int32_t> text(0, 151000);
    std::vector<std::int32_t> ids(20);
    std::generate(ids.begin(), ids.end(), [&] { return text(random); });
    // A single placeholder between the text parts, expanded later to the picture's merged tokens.
    // With 256 of them the prompt grows from 61 ids to 20 + 256 + 40 = 316.
    ids.push_back(m.config.imageTokenId);
    for (int i = 0; i < 40; ++i) ids.push_back(text(random));

    Seconds vision{}, prefill{}, decode{};
    for (auto _ : state) {
        const auto start = Clock::now();
        PatchGrid grid;
        const auto patches = imagePatches(image, m.config.preprocessing, grid);
        const auto features = m.vision->forward(*m.pool, patches, grid);
        const auto seen = Clock::now();
        const auto prompt = expandImagePad(ids, m.config.imageTokenId, grid, m.config.preprocessing.mergeSize);
        // New for each iteration; a kept cache would still hold the previous caption's tokens.
        KeyValueCache cache;
        auto logits = multimodalPrefill(m, prompt, features, cache);
        const auto prefilled = Clock::now();
        // Taken from the expanded prompt and not from its token count, because picture tokens
        // share positions along the grid in multimodal rotary encoding.
        std::int32_t position = prompt.nextPosition;
        for (std::size_t t = 0; t < kCaptionTokens; ++t) {
            // Greedy choice: the index of the largest logit is the token id. The first pass uses
            // the prefill's logits, and there is no test for an end token, so the loop runs its
            // full 120 steps.
            const auto next = std::int32_t(std::max_element(logits.begin(), logits.end()) - logits.begin());
            // A text token has the same position on all three axes. The rotary values are made
            // before the increment, so they belong to the token being fed in.
            const auto rotary = multimodalRotary(m.config, {{position, position, position}});
            ++position;
            logits = m.decoder->forwardEmbeddings(*m.pool, m.decoder->embed(std::span(&next, 1)), rotary, cache, {});
        }
        const auto done = Clock::now();
        // The stages meet at shared clock readings, so their sum is the whole caption time without
        // gaps.
        vision += seen - start;
        prefill += prefilled - seen;
        decode += done - prefilled;
        benchmark::DoNotOptimize(logits.data());
    }
    const double n = double(state.iterations());
    state.counters["vision_s"] = vision.count() / n;
    state.counters["prefill_s"] = prefill.count() / n;
    state.counters["decode_s"] = decode.count() / n;
    state.counters["decodeTok/s"] = double(kCaptionTokens) * n / decode.count();
    state.counters["caption_s"] = (vision + prefill + decode).count() / n;
    // Printed beside the result for comparison; nothing fails when the caption takes longer.
    state.counters["goal_s"] = 60;
}
BENCHMARK(BM_CaptionAtRealShapes)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
