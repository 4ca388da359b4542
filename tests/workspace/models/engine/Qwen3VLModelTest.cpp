/*
 * Takes a random picture and a short prompt through the vision tower and the decoder and compares
 * merged features, deep-stack features and first logits with a NumPy pass over the same files. The
 * path is patches from the image, features from the patches, a prompt whose image pad is widened
 * to one token per merged block, and a prefill that joins the two. The grid found while cutting
 * patches is needed by the later steps. Separate tests check the three-part positions by
 * hand-written values and the refusal of spoiled configs.
 */
#include "workspace/models/engine/EngineError.h"
#include "workspace/models/engine/JsonFile.h"
#include "workspace/models/engine/SafetensorsFile.h"
#include "workspace/models/engine/SafetensorsWriter.h"
#include "workspace/models/engine/VisionLanguageModel.h"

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
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace sorvane::workspace::engine {
namespace {

namespace fs = std::filesystem;
using tools::tinymodels::Qwen3Shape;
using tools::tinymodels::Qwen3VLShape;

constexpr double kRelativeTolerance = 1e-3;

// A picture of 4 by 6 patches (two rows of three merge blocks), so rows and
// columns cannot be swapped unnoticed; a 4 by 4 position grid stretched over
// it; three tower blocks of which the first and the last feed the decoder.
Qwen3VLShape testShape() {
    Qwen3VLShape shape;
    shape.text = Qwen3Shape{.hiddenSize = 64, .intermediateSize = 128, .layers = 3, .attentionHeads = 4,
                            .keyValueHeads = 2, .headDim = 32, .vocabularySize = 300, .tieWordEmbeddings = false,
                            .ropeTheta = 5000000.0};
    // The three sections must add up to half the head size: 6 + 5 + 5 = 16 = 32 / 2. The first two
    // malformed cases below break this sum.
    shape.mropeSection = {6, 5, 5};
    shape.vision = {.depth = 3, .hiddenSize = 32, .intermediateSize = 64, .heads = 2, .patchSize = 16,
                    .temporalPatchSize = 2, .spatialMergeSize = 2, .positionEmbeddings = 16, .deepstackLayers = {0, 2}};
    shape.imageTokenId = 299;
    shape.visionStartTokenId = 297;
    shape.visionEndTokenId = 298;
    return shape;
}

void expectNear(const float* actual, const float* reference, std::size_t count, std::size_t rowWidth,
                const std::string& what) {
    // count has to be a multiple of rowWidth, as whole rows are read: 384 values of width 64 make
    // six rows, each with its own largest magnitude.
    for (std::size_t row = 0; row * rowWidth < count; ++row) {
        double largest = 0.0;
        for (std::size_t i = 0; i < rowWidth; ++i) largest = std::max(largest, std::abs(double(reference[row * rowWidth + i])));
        for (std::size_t i = 0; i < rowWidth; ++i) {
            const std::size_t at = row * rowWidth + i;
            ASSERT_LE(std::abs(double(actual[at]) - double(reference[at])), kRelativeTolerance * largest)
                << what << " row " << row << " at " << i;
        }
    }
}

// The tower, the merged tokens and the decoder's first logits checked against a
// NumPy pass written from the model's definitions, which patchifies the picture
// with reshapes and transposes of its own and reads the same files.
TEST(Qwen3VLModelTest, VisionFeaturesAndFirstLogitsMatchTheNumpyReference) {
    test::TempDir dir("sorvane-qwen3-vl");
    const auto shape = testShape();
    const fs::path folder = dir.path() / "model";
    fs::create_directories(folder);
    const QuantisationSpec spec{.bits = 4, .groupSize = 64};
    std::ofstream(folder / "config.json") << tools::tinymodels::qwen3VLConfig(shape, spec).dump(2);
    std::ofstream(folder / "preprocessor_config.json") << tools::tinymodels::qwen3VLPreprocessorConfig(shape).dump(2);
    tools::tinymodels::writeQwen3VLWeights(folder, shape, spec, 53);

    // Width comes first here, while the tensor written below is planes by height by width. At 16
    // pixels a patch, 96 by 64 gives 6 patches across and 4 down.
    VisionImage image{96, 64, std::vector<float>(3 * 96 * 64)};
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::generate(image.planes.begin(), image.planes.end(), [&] { return value(random); });
    SafetensorsWriter imageFile;
    imageFile.addF32("image", {3, 64, 96}, image.planes);
    imageFile.write(dir.path() / "image.safetensors");
    const std::vector<std::int32_t> ids{5, 17, 297, 299, 298, 40, 41, 42, 7};
    std::ofstream(dir.path() / "ids.json") << nlohmann::json(ids).dump();

    const auto script = test::sourceDirectory() / "tests/workspace/models/engine/qwen3_vl_reference.py";
    const auto run = test::runProgram({"/usr/bin/python3", script.string(), folder.string(),
                                       (dir.path() / "image.safetensors").string(), (dir.path() / "ids.json").string(),
                                       (dir.path() / "expected.safetensors").string()},
                                      test::environmentWithout({}));
    ASSERT_EQ(run.status, 0) << run.err;
    const SafetensorsFile expected(dir.path() / "expected.safetensors");

    VisionLanguageModel model;
    // The config comes first because the tower and the decoder are loaded with its vision and text
    // parts.
    model.config = Qwen3VLConfig::fromJson(readLimitedJson(folder / "config.json", {}, EngineErrorCode::MalformedConfig),
                                           readLimitedJson(folder / "preprocessor_config.json", {},
                                                           EngineErrorCode::MalformedConfig));
    model.vision = Qwen3VisionModel::load(folder, model.config.vision);
    model.decoder = Qwen3Model::load(folder, model.config.text, "language_model.");
    model.pool = std::make_shared<ThreadPool>(3);

    PatchGrid grid;
    // Fills grid as well as returning the patches, so it must run before the tower and
    // expandImagePad use the grid.
    const auto patches = imagePatches(image, model.config.preprocessing, grid);
    EXPECT_EQ(grid.height, 4u);
    EXPECT_EQ(grid.width, 6u);
    const auto features = model.vision->forward(*model.pool, patches, grid);
    // The decoder's hidden size, which the merged features must have to stand in for token
    // embeddings. 24 patches in blocks of 2 by 2 leave 6 tokens.
    const std::size_t width = 64;
    ASSERT_EQ(features.tokens, 6u);
    ASSERT_EQ(features.merged.size(), 6 * width);
    expectNear(features.merged.data(), expected.tensor("merged").as<float>(), features.merged.size(), width, "merged");
    ASSERT_EQ(features.deepstack.size(), 2u);
    for (std::size_t layer = 0; layer < 2; ++layer) {
        // The reference holds both layers in one tensor, the second starting after 6 * 64 = 384
        // values.
        expectNear(features.deepstack[layer].data(), expected.tensor("deepstack").as<float>() + layer * 6 * width,
                   6 * width, width, "deep-stack feature " + std::to_string(layer));
    }

    const auto prompt = expandImagePad(ids, shape.imageTokenId, grid, 2);
    // The single pad among the nine ids gives way to six image tokens, which makes 14.
    ASSERT_EQ(prompt.ids.size(), ids.size() - 1 + 6);
    KeyValueCache cache;
    const auto logits = multimodalPrefill(model, prompt, features, cache);
    expectNear(logits.data(), expected.tensor("logits").as<float>(), logits.size(), logits.size(), "logits");
    EXPECT_EQ(cache.length, prompt.ids.size());
}

// Text counts on after the largest position of the picture, not after its token count.
TEST(Qwen3VLModelTest, ThePicturesTokensSitOnTheirGridAndTextFollowsTheLargestPosition) {
    const std::vector<std::int32_t> ids{1, 2, 9, 3};
    const auto prompt = expandImagePad(ids, 9, PatchGrid{1, 4, 6}, 2);
    using P = std::array<std::int32_t, 3>;
    // The triples are time, row and column. The text takes 0 and 1, so the picture starts at 2;
    // its 4 by 6 patches merge into 2 rows of 3, and the last block sits at {2, 3, 4}. The largest
    // part is 4, so the next text token gets 5 in all three and the one after it would get 6.
    const std::vector<P> expected{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {2, 2, 3}, {2, 2, 4}, {2, 3, 2}, {2, 3, 3}, {2, 3, 4}, {5, 5, 5}};
    EXPECT_EQ(prompt.positions, expected);
    EXPECT_EQ(prompt.firstImageToken, 2u);
    EXPECT_EQ(prompt.nextPosition, 6);

    // The prompt must hold exactly one image pad: the first list has none and the second has two.
    for (const auto& bad : std::vector<std::vector<std::int32_t>>{{1, 2, 3}, {9, 1, 9}}) {
        EXPECT_THROW(expandImagePad(bad, 9, PatchGrid{1, 4, 6}, 2), EngineError);
    }
}

// spoil gets both documents by reference and edits them in place, since some faults lie in the
// preprocessor's file.
struct MalformedCase {
    std::string name;
    std::function<void(nlohmann::json& config, nlohmann::json& preprocessor)> spoil;
    std::string message;  // a piece of the error's text
};

class Qwen3VLConfigTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(Qwen3VLConfigTest, AMalformedConfigIsRefusedNamingTheKey) {
    const auto shape = testShape();
    nlohmann::json config = tools::tinymodels::qwen3VLConfig(shape, {.bits = 4, .groupSize = 64});
    nlohmann::json preprocessor = tools::tinymodels::qwen3VLPreprocessorConfig(shape);
    // Accepting the untouched pair first shows that the later error comes from the spoiled key.
    EXPECT_NO_THROW(Qwen3VLConfig::fromJson(config, preprocessor));
    GetParam().spoil(config, preprocessor);
    try {
        Qwen3VLConfig::fromJson(config, preprocessor);
        FAIL() << "accepted";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.code(), EngineErrorCode::MalformedConfig);
        EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos) << error.what();
    }
}

// The values sit just past a limit where there is one: sections of 6 + 5 + 4 = 15 miss 16, block 3
// follows the last of blocks 0 to 2, 15 positions make no square, and id 300 is the first outside
// a vocabulary of 300. The tower's 32 and the patch of 14 contradict the decoder's 64 and the
// tower's 16.
INSTANTIATE_TEST_SUITE_P(
    Cases, Qwen3VLConfigTest,
    ::testing::Values(
        MalformedCase{"SectionsShortOfHalfAHead",
                      [](auto& c, auto&) { c["text_config"]["rope_scaling"]["mrope_section"] = {6, 5, 4}; }, "mrope_section"},
        MalformedCase{"SectionsAddingUpOnlyPastTheIntegerLimit",
                      [](auto& c, auto&) {
                          auto& section = c["text_config"]["rope_scaling"]["mrope_section"];
                          // The sum, 16, must be read before the assignment below, as section
                          // refers to the array being replaced.
                          const auto half = section[0].template get<std::int64_t>() +
                                            section[1].template get<std::int64_t>() +
                                            section[2].template get<std::int64_t>();
                          // Three times the last two wraps round to 2: they seem to interleave too.
                          const std::int64_t third = 6148914691236517206;  // (2^64 + 2) / 3
                          // The true total is 16 + 2^64: the first value is 16 plus third less 2,
                          // and three thirds are 2^64 + 2. In 64 bits that wraps round to 16, the
                          // very sum expected, though each value fits a signed 64-bit integer. A
                          // check that merely adds them up would accept it.
                          section = {half + 6148914691236517204, third, third};
                      },
                      "mrope_section"},
        MalformedCase{"InterleavingNotATruthValue",
                      [](auto& c, auto&) { c["text_config"]["rope_scaling"]["mrope_interleaved"] = "yes"; },
                      "mrope_interleaved"},
        MalformedCase{"ActivationNotAName", [](auto& c, auto&) { c["vision_config"]["hidden_act"] = 1; },
                      "hidden_act"},
        MalformedCase{"DeepStackPastTheTower",
                      [](auto& c, auto&) { c["vision_config"]["deepstack_visual_indexes"] = {0, 3}; },
                      "deepstack_visual_indexes"},
        MalformedCase{"PositionsNotASquare", [](auto& c, auto&) { c["vision_config"]["num_position_embeddings"] = 15; },
                      "num_position_embeddings"},
        MalformedCase{"TowerWiderThanTheDecoder", [](auto& c, auto&) { c["vision_config"]["out_hidden_size"] = 32; },
                      "out_hidden_size"},
        MalformedCase{"PreprocessorPatchDiffers", [](auto&, auto& p) { p["patch_size"] = 14; }, "patch"},
        MalformedCase{"StdOfZero", [](auto&, auto& p) { p["image_std"] = {0.5, 0.0, 0.5}; }, "image_std"},
        MalformedCase{"ImagePadPastTheVocabulary", [](auto& c, auto&) { c["image_token_id"] = 300; }, "image_token_id"},
        MalformedCase{"AnotherModelType", [](auto& c, auto&) { c["model_type"] = "qwen2_5_vl"; }, "model_type"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace sorvane::workspace::engine
