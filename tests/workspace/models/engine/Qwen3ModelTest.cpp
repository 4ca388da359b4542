/*
 * Runs a small quantised decoder with random weights and compares it with a NumPy forward pass
 * over the same files, first for a whole prompt and then token by token through the key-value
 * cache. The model folder is made afresh in a temporary directory by each model test, config and
 * weights from one shape and spec. Other tests compare batched sequences with the same sequences
 * run alone, check that a requested stop ends a pass with an error, and feed altered configs to
 * the parser, looking for the offending key in the message.
 */
#include "workspace/models/engine/EngineError.h"
#include "workspace/models/engine/Qwen3Config.h"
#include "workspace/models/engine/Qwen3Model.h"
#include "workspace/models/engine/SafetensorsFile.h"

#include "tiny-models/ModelShape.h"
#include "tiny-models/WeightsWriter.h"

#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace sorvane::workspace::engine {
namespace {

namespace fs = std::filesystem;
using tools::tinymodels::Qwen3Shape;

constexpr std::size_t kPromptTokens = 9;
constexpr std::size_t kDecodeSteps = 20;
constexpr double kRelativeTolerance = 1e-3;

struct ModelCase {
    std::string name;
    Qwen3Shape shape;
};

// The first shape has two queries per key-value head and 4 * 32 = 128, its hidden size. The second
// has four, and its 8 * 16 = 128 is twice the hidden size, so code that takes the head size as
// hidden size over heads fails there. Hidden and intermediate sizes are multiples of 64, the group
// size writeModel uses.
std::vector<ModelCase> modelCases() {
    return {
        {"TiedGroupedHeads",
         Qwen3Shape{.hiddenSize = 128, .intermediateSize = 256, .layers = 2, .attentionHeads = 4, .keyValueHeads = 2,
                    .headDim = 32, .vocabularySize = 320, .tieWordEmbeddings = true, .ropeTheta = 10000.0}},
        {"UntiedHeadFourQueriesPerKey",
         Qwen3Shape{.hiddenSize = 64, .intermediateSize = 192, .layers = 3, .attentionHeads = 8, .keyValueHeads = 2,
                    .headDim = 16, .vocabularySize = 200, .tieWordEmbeddings = false, .ropeTheta = 1000000.0}},
    };
}

// Config and weights must be made from the same shape and spec, or the loader would read the
// tensors with wrong sizes. The seed decides the weights.
void writeModel(const fs::path& folder, const Qwen3Shape& shape, std::uint64_t seed) {
    fs::create_directories(folder);
    const QuantisationSpec spec{.bits = 4, .groupSize = 64};
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before anything reads it.
    std::ofstream(folder / "config.json") << tools::tinymodels::qwen3Config(shape, spec).dump(2);
    tools::tinymodels::writeQwen3Weights(folder, shape, spec, seed, tools::tinymodels::WeightFill::Quantised);
}

// Every value within the tolerance times the largest reference magnitude of the row.
void expectRowNear(const float* actual, const float* reference, std::size_t width, const std::string& what) {
    double largest = 0.0;
    for (std::size_t i = 0; i < width; ++i) largest = std::max(largest, std::abs(double(reference[i])));
    for (std::size_t i = 0; i < width; ++i) {
        ASSERT_LE(std::abs(double(actual[i]) - double(reference[i])), kRelativeTolerance * largest)
            << what << " at " << i;
    }
}

class Qwen3ModelTest : public ::testing::TestWithParam<ModelCase> {};

// The decoder checked against a NumPy forward pass written from the config's
// definitions and reading the same files: the prefill and then each cached step.
TEST_P(Qwen3ModelTest, PrefillAndCachedStepsMatchTheNumpyReference) {
    const ModelCase& c = GetParam();
    test::TempDir dir("sorvane-qwen3");
    writeModel(dir.path() / "model", c.shape, 41);
    std::mt19937 random(7);
    std::uniform_int_distribution<std::int32_t> id(0, std::int32_t(c.shape.vocabularySize) - 1);
    // The ids of the 20 decode steps are drawn in advance and not picked from the logits. Model
    // and script thus see the same 29 tokens, and a small difference in one step cannot change the
    // input of the next.
    std::vector<std::int32_t> ids(kPromptTokens + kDecodeSteps);
    std::generate(ids.begin(), ids.end(), [&] { return id(random); });
    std::ofstream(dir.path() / "ids.json") << nlohmann::json(ids).dump();

    const auto script = test::sourceDirectory() / "tests/workspace/models/engine/qwen3_reference.py";
    const auto run = test::runProgram({"/usr/bin/python3", script.string(), (dir.path() / "model").string(),
                                       (dir.path() / "ids.json").string(), (dir.path() / "expected.safetensors").string()},
                                      test::environmentWithout({}));
    ASSERT_EQ(run.status, 0) << run.err;
    const SafetensorsFile expected(dir.path() / "expected.safetensors");
    // Both pointers lead into the opened file, so expected has to stay in scope for all
    // comparisons. Position t starts at t * width in hidden and at t * vocabulary in logits.
    const float* hidden = expected.tensor("hidden").as<float>();
    const float* logits = expected.tensor("logits").as<float>();
    const std::size_t width = std::size_t(c.shape.hiddenSize);
    const std::size_t vocabulary = std::size_t(c.shape.vocabularySize);

    const auto model = Qwen3Model::load(dir.path() / "model");
    ThreadPool pool(3);
    KeyValueCache cache;
    auto prefill = model->forward(pool, std::span(ids).first(kPromptTokens), cache, true, true);
    ASSERT_EQ(prefill.hidden.size(), kPromptTokens * width);
    for (std::size_t t = 0; t < kPromptTokens; ++t) {
        expectRowNear(prefill.hidden.data() + t * width, hidden + t * width, width, "prefill hidden " + std::to_string(t));
    }
    // The prefill's hidden states cover the nine prompt tokens, but its logits are those of the
    // last one, so the reference row is number 8.
    expectRowNear(prefill.logits.data(), logits + (kPromptTokens - 1) * vocabulary, vocabulary, "prefill logits");
    for (std::size_t step = 0; step < kDecodeSteps; ++step) {
        const std::size_t t = kPromptTokens + step;
        auto out = model->forward(pool, std::span(ids).subspan(t, 1), cache, true, true);
        // The steps have to run in order on the cache the prefill filled: step 0 feeds ids[9] and
        // leaves a length of 10, the last feeds ids[28] and leaves 29.
        EXPECT_EQ(cache.length, t + 1);
        expectRowNear(out.hidden.data(), hidden + t * width, width, "step hidden " + std::to_string(step));
        expectRowNear(out.logits.data(), logits + t * vocabulary, vocabulary, "step logits " + std::to_string(step));
    }
}

// A sequence's last hidden state is the same alone, beside longer and shorter
// sequences, and as the last row of a plain forward pass.
TEST_P(Qwen3ModelTest, BatchedSequencesKeepTheirOwnLengths) {
    const ModelCase& c = GetParam();
    test::TempDir dir("sorvane-qwen3");
    writeModel(dir.path(), c.shape, 43);
    const auto model = Qwen3Model::load(dir.path());
    ThreadPool pool(2);
    const std::size_t width = std::size_t(c.shape.hiddenSize);
    // Lengths 3, 8, 0 and 1. The empty sequence stands in the middle on purpose of position: it
    // still takes a slot of width zeros, so the result of {40} is found at 3 * width.
    const std::vector<std::vector<std::int32_t>> batch{{5, 17, 3}, {9, 9, 9, 9, 9, 9, 9, 12}, {}, {40}};
    const auto together = model->lastHiddenStates(pool, batch);
    ASSERT_EQ(together.size(), batch.size() * width);
    for (std::size_t s = 0; s < batch.size(); ++s) {
        const auto alone = model->lastHiddenStates(pool, {batch[s]});
        for (std::size_t i = 0; i < width; ++i) {
            ASSERT_NEAR(together[s * width + i], alone[i], 1e-5) << "sequence " << s;
        }
        if (batch[s].empty()) {
            EXPECT_TRUE(std::all_of(alone.begin(), alone.end(), [](float v) { return v == 0.0f; }));
            // An empty sequence has no last row to compare with, and size() - 1 below would wrap
            // round.
            continue;
        }
        // A fresh cache per sequence, since a used one would make the tokens continue the previous
        // sequence.
        KeyValueCache cache;
        const auto plain = model->forward(pool, batch[s], cache, true, false);
        for (std::size_t i = 0; i < width; ++i) {
            ASSERT_NEAR(plain.hidden[(batch[s].size() - 1) * width + i], alone[i], 1e-5) << "sequence " << s;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, Qwen3ModelTest, ::testing::ValuesIn(modelCases()),
                         [](const auto& info) { return info.param.name; });

TEST(Qwen3ModelStopTest, ARaisedStopEndsThePass) {
    test::TempDir dir("sorvane-qwen3");
    writeModel(dir.path(), modelCases()[0].shape, 45);
    const auto model = Qwen3Model::load(dir.path());
    ThreadPool pool(2);
    std::stop_source stop;
    // The stop is requested before the pass begins, so the outcome does not depend on timing.
    stop.request_stop();
    KeyValueCache cache;
    const std::vector<std::int32_t> ids{1, 2, 3};
    try {
        model->forward(pool, ids, cache, false, true, stop.get_token());
        FAIL() << "the pass ran to its end";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.code(), EngineErrorCode::Cancelled);
    }
}

struct ConfigCase {
    std::string name;
    nlohmann::json change;  // merged into a valid config
    std::string fault;      // empty: loads
};

TEST(Qwen3ConfigTest, ReadsTheDecoderKeysAndRefusesWhatItCannotRun) {
    const nlohmann::json base = nlohmann::json::parse(
        tools::tinymodels::qwen3Config(Qwen3Shape{}, QuantisationSpec{}).dump());
    const std::vector<ConfigCase> cases{
        {"valid", nlohmann::json::object(), ""},
        {"eos list", {{"eos_token_id", {151645, 151643}}}, ""},
        {"heads do not group", {{"num_key_value_heads", 3}}, "num_key_value_heads"},
        {"zero layers", {{"num_hidden_layers", 0}}, "num_hidden_layers"},
        {"fractional size", {{"hidden_size", 64.5}}, "hidden_size"},
        {"odd head size", {{"head_dim", 15}}, "head_dim"},
        {"other architecture", {{"model_type", "llama"}}, "model_type"},
        {"scaled positions", {{"rope_scaling", {{"type", "yarn"}}}}, "rope_scaling"},
        {"eos not an id", {{"eos_token_id", "<|im_end|>"}}, "eos_token_id"},
    };
    for (const auto& c : cases) {
        nlohmann::json config = base;
        // A merge patch replaces the named keys and leaves the others, and an empty object changes
        // nothing. An array is replaced whole, as in the eos list. Patching a new copy of base
        // keeps one case's change out of the next.
        config.merge_patch(c.change);
        if (c.fault.empty()) {
            const auto parsed = Qwen3Config::fromJson(config, "config.json");
            EXPECT_EQ(parsed.hiddenSize, 64u) << c.name;
            if (c.name == "eos list") EXPECT_EQ(parsed.eosTokenIds, (std::vector<std::int32_t>{151645, 151643}));
            continue;
        }
        try {
            Qwen3Config::fromJson(config, "config.json");
            // Unlike FAIL, this records the failure and lets the remaining cases run.
            ADD_FAILURE() << c.name << " loaded";
        } catch (const EngineError& error) {
            EXPECT_EQ(error.code(), EngineErrorCode::MalformedConfig) << c.name;
            EXPECT_NE(std::string(error.what()).find(c.fault), std::string::npos) << c.name << ": " << error.what();
        }
    }
}

}  // namespace
}  // namespace sorvane::workspace::engine
