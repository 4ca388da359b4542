/*
 * Checks how a model folder is turned into usable matrices. The tests write a small folder with
 * config.json, one or more safetensors files and sometimes an index, then open it with
 * ModelWeights and ask for modules by name. The config decides how a module is quantised, and the
 * index decides which file holds a tensor. Broken configs and indexes must fail with the right
 * error code and a message that points to the fault.
 */
#include "workspace/models/engine/AffineQuantiser.h"
#include "workspace/models/engine/EngineError.h"
#include "workspace/models/engine/ModelWeights.h"
#include "workspace/models/engine/SafetensorsWriter.h"

#include "support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorvane::workspace::engine {
namespace {

using ::testing::HasSubstr;

// Stores one module as the three tensors a quantised linear consists of: packed codes, scales and
// biases. The column count must be a multiple of the group size, or the group count below would be
// rounded down.
void addQuantised(SafetensorsWriter& writer, const std::string& module, std::size_t rows, std::size_t columns,
                  QuantisationSpec spec) {
    std::vector<float> weights(rows * columns);
    for (std::size_t i = 0; i < weights.size(); ++i) {
        // Cycles through 17 values from -8/64 to 8/64, that is -0.125 to 0.125, so groups hold
        // both signs and are not constant.
        weights[i] = float(int(i % 17) - 8) / 64.0f;
    }
    const auto tensors = quantiseAffine(weights, rows, columns, spec, DType::BF16);
    const auto groups = std::int64_t(columns) / spec.groupSize;
    // Codes are packed into 32-bit words, so the stored width is not the real one: 128 columns
    // take 16 words at 4 bits and 32 words at 8 bits.
    writer.addU32(module + ".weight", {std::int64_t(rows), std::int64_t(columns) * spec.bits / 32}, tensors.codes);
    writer.addHalf(module + ".scales", DType::BF16, {std::int64_t(rows), groups}, tensors.scales);
    writer.addHalf(module + ".biases", DType::BF16, {std::int64_t(rows), groups}, tensors.biases);
}

TEST(ModelWeightsTest, HonoursPerModuleOverridesAndPlainLinears) {
    test::TempDir dir;
    dir.write("config.json", R"({"hidden_size": 64, "quantization": {"group_size": 64, "bits": 4,
        "model.layers.0.mlp.down_proj": {"group_size": 32, "bits": 8},
        "model.layers.0.mlp.gate_proj": false}})");
    SafetensorsWriter writer;
    // The braces give bits first and group size second, the reverse of the order in the JSON. This
    // module has no entry of its own and must fall back to the folder-wide 4 bits and groups of
    // 64.
    addQuantised(writer, "model.layers.0.self_attn.q_proj", 8, 128, {4, 64});
    addQuantised(writer, "model.layers.0.mlp.down_proj", 8, 128, {8, 32});
    writer.addHalf("model.layers.0.mlp.gate_proj.weight", DType::F16, {2, 3}, {1, 2, 3, 4, 5, 6});
    writer.write(dir / "model.safetensors");

    const ModelWeights weights(dir.path());
    const auto q = weights.linear("model.layers.0.self_attn.q_proj");
    ASSERT_TRUE(q.quantised());
    EXPECT_EQ(std::get<QuantisedMatrix>(q.matrix()).spec, (QuantisationSpec{4, 64}));
    // Must be the real 128 columns, worked back from the 16 stored words per row and the 4 bits of
    // the spec.
    EXPECT_EQ(q.columns(), 128u);
    const auto down = weights.linear("model.layers.0.mlp.down_proj");
    EXPECT_EQ(std::get<QuantisedMatrix>(down.matrix()).spec, (QuantisationSpec{8, 32}));
    EXPECT_EQ(down.columns(), 128u);
    const auto gate = weights.linear("model.layers.0.mlp.gate_proj");
    ASSERT_FALSE(gate.quantised());
    std::vector<float> y(2);
    const std::vector<float> x{1, 0, -1};
    // Multiplies rows 0 up to but not including 2. The rows (1, 2, 3) and (4, 5, 6) times (1, 0,
    // -1) give 1 - 3 and 4 - 6, both -2.
    gate.gemvRows(KernelSet::Scalar, x.data(), y.data(), 0, 2);
    EXPECT_EQ(y, (std::vector<float>{-2, -2}));
}

// The two modules live in different files, so reading both proves that the weight map was
// followed. The map lists the scales and biases of "a" as well as its weight.
TEST(ModelWeightsTest, FollowsTheIndexFilesWeightMap) {
    test::TempDir dir;
    dir.write("config.json", R"({"quantization": {"group_size": 64, "bits": 4}})");
    SafetensorsWriter first;
    addQuantised(first, "a", 4, 64, {4, 64});
    first.write(dir / "model-00001-of-00002.safetensors");
    SafetensorsWriter second;
    second.addF32("b.weight", {1, 2}, {1, 2});
    second.write(dir / "model-00002-of-00002.safetensors");
    dir.write("model.safetensors.index.json", R"({"metadata": {"total_size": 1}, "weight_map": {
        "a.weight": "model-00001-of-00002.safetensors", "a.scales": "model-00001-of-00002.safetensors",
        "a.biases": "model-00001-of-00002.safetensors", "b.weight": "model-00002-of-00002.safetensors"}})");
    const ModelWeights weights(dir.path());
    EXPECT_TRUE(weights.linear("a").quantised());
    EXPECT_EQ(weights.tensor("b.weight").as<float>()[1], 2.0f);
}

// A config and an optional index that make the folder unloadable, with the error code and message
// part to expect.
struct BadFolder {
    const char* title;
    const char* config;
    const char* index;  // nullptr: no index file
    EngineErrorCode code;
    const char* expected;
};

class BadModelFolderTest : public ::testing::TestWithParam<BadFolder> {};

TEST_P(BadModelFolderTest, FailsToLoadNamingTheFile) {
    test::TempDir dir;
    dir.write("config.json", GetParam().config);
    SafetensorsWriter writer;
    writer.addF32("a.weight", {1, 2}, {1, 2});
    // The weights file itself is valid and holds a.weight, so a failure has to come from the
    // config or the index under test.
    writer.write(dir / "model.safetensors");
    if (GetParam().index != nullptr) {
        dir.write("model.safetensors.index.json", GetParam().index);
    }
    try {
        const ModelWeights weights(dir.path());
        // Kept inside the try block with the constructor, so the error may appear while opening
        // the folder or on the first request for a module.
        weights.linear("a");
        FAIL() << "loaded";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.code(), GetParam().code);
        EXPECT_THAT(error.what(), HasSubstr(GetParam().expected));
    }
}

// The bad_override case sets a group size of 48 for "x", which is not a module of this folder, so
// overrides are checked even when nothing uses them. In shard_lacks_tensor the named file exists
// but holds just a.weight, which must be reported as a missing tensor and not as malformed
// weights.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadModelFolderTest,
    ::testing::Values(
        BadFolder{"config_not_json", "{", nullptr, EngineErrorCode::MalformedConfig, "config.json: not valid JSON"},
        BadFolder{"seven_bits", R"({"quantization": {"bits": 7, "group_size": 64}})", nullptr,
                  EngineErrorCode::UnsupportedQuantisation, "config.json: quantization"},
        BadFolder{"bad_override", R"({"quantization": {"bits": 4, "group_size": 64, "x": {"group_size": 48}}})", nullptr,
                  EngineErrorCode::UnsupportedQuantisation, "quantization.x"},
        BadFolder{"bits_not_integer", R"({"quantization": {"bits": "4"}})", nullptr, EngineErrorCode::MalformedConfig,
                  "bits is not an integer"},
        BadFolder{"shard_escapes", "{}", R"({"weight_map": {"a.weight": "../model.safetensors"}})",
                  EngineErrorCode::MalformedWeights, "tensor a.weight: shard is not a plain file name"},
        BadFolder{"shard_lacks_tensor", "{}", R"({"weight_map": {"z.weight": "model.safetensors"}})",
                  EngineErrorCode::MissingTensor, "tensor z.weight is not in model.safetensors"},
        BadFolder{"no_weight_map", "{}", R"({"metadata": {}})", EngineErrorCode::MalformedWeights, "no weight_map"}),
    [](const auto& info) { return std::string(info.param.title); });

}  // namespace
}  // namespace sorvane::workspace::engine
