/*
 * Checks that tensors and metadata written by SafetensorsWriter come back unchanged through
 * SafetensorsFile, and that damaged files are refused with a useful error. The small helpers build
 * raw files by hand: an 8-byte length, the JSON header, then data bytes. Each malformed case goes
 * through a temporary directory into the SafetensorsFile constructor, which must throw an
 * EngineError whose code and message the test inspects. The last test covers the 16-bit float
 * conversions that the reading test also uses to decode its half and bfloat16 tensors.
 */
#include "workspace/models/engine/EngineError.h"
#include "workspace/models/engine/HalfFloat.h"
#include "workspace/models/engine/SafetensorsFile.h"
#include "workspace/models/engine/SafetensorsWriter.h"

#include "support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace sorvane::workspace::engine {
namespace {

using ::testing::HasSubstr;

// Lowest byte first, whatever the host's byte order: 4096 (0x1000) becomes 00 10 followed by six
// zero bytes.
std::string lengthPrefix(std::uint64_t length) {
    std::string out(8, '\0');
    for (int i = 0; i < 8; ++i) {
        out[std::size_t(i)] = char((length >> (8 * i)) & 0xffu);
    }
    return out;
}

// A file of the given header text, padded to 8 bytes as writers do, and `data` bytes.
std::string fileWith(std::string header, std::size_t data) {
    // The outer % 8 keeps an already aligned header from gaining eight spaces. A 5-character
    // header gets 3 spaces, and the length prefix counts them.
    header.append((8 - header.size() % 8) % 8, ' ');
    return lengthPrefix(header.size()) + header + std::string(data, '\x01');
}

// The same without padding, so the data starts one byte past an 8-byte boundary.
std::string misalignedFile() {
    std::string header = R"({"t":{"dtype":"F32","shape":[1],"data_offsets":[0,4]}})";
    // Using 9 instead of 8 leaves a length of 1 modulo 8. This header has 54 characters, so 3
    // spaces make it 57 and the data starts at byte 8 + 57 = 65, which no 4-byte float can be
    // aligned to.
    header.append((9 - header.size() % 8) % 8, ' ');
    return lengthPrefix(header.size()) + header + std::string(4, '\x01');
}

TEST(SafetensorsFileTest, ReadsBackWhatTheWriterWrote) {
    test::TempDir dir;
    SafetensorsWriter writer;
    writer.addF32("a.f32", {2, 2}, {1.0f, -2.5f, 3.25f, 0.0f});
    writer.addU32("b.codes", {3}, {0u, 0xdeadbeefu, 7u});
    // Values survive only if the 16-bit formats hold them exactly, so the checks can use equality;
    // 65504 is the largest finite half.
    writer.addHalf("c.half", DType::F16, {2}, {0.5f, -65504.0f});
    writer.addHalf("d.brain", DType::BF16, {1, 2}, {1.0f, -3.0f});
    writer.addF32("e.empty", {0, 4}, {});
    writer.setMetadata("format", "mlx");
    writer.write(dir / "model.safetensors");

    const SafetensorsFile file(dir / "model.safetensors");
    EXPECT_EQ(file.tensors().size(), 5u);
    EXPECT_EQ(file.metadata().at("format"), "mlx");
    const auto& a = file.tensor("a.f32");
    EXPECT_EQ(a.dtype, DType::F32);
    EXPECT_EQ(a.shape, (std::vector<std::int64_t>{2, 2}));
    EXPECT_EQ(a.as<float>()[1], -2.5f);
    EXPECT_EQ(file.tensor("b.codes").as<std::uint32_t>()[1], 0xdeadbeefu);
    EXPECT_EQ(halfToFloat(file.tensor("c.half").as<std::uint16_t>()[1]), -65504.0f);
    EXPECT_EQ(bfloat16ToFloat(file.tensor("d.brain").as<std::uint16_t>()[1]), -3.0f);
    EXPECT_EQ(file.tensor("e.empty").elementCount(), 0);
    EXPECT_EQ(file.find("missing"), nullptr);
    try {
        file.tensor("missing");
        // FAIL() returns from the test rather than throwing, so the handler below cannot swallow
        // it.
        FAIL() << "no error";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.code(), EngineErrorCode::MissingTensor);
        EXPECT_THAT(error.what(), HasSubstr("model.safetensors"));
        EXPECT_THAT(error.what(), HasSubstr("missing"));
    }
}

// The title becomes the test name's suffix, so it must be unique and use only letters, digits and
// underscores. The contents are a std::string because they may hold zero bytes.
struct MalformedCase {
    const char* title;
    std::string contents;
    const char* expected;  // a fragment of the message besides the file name
};

class MalformedSafetensorsTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedSafetensorsTest, FailsWithAnErrorNamingFileAndTensor) {
    test::TempDir dir;
    const auto path = dir.write("bad.safetensors", GetParam().contents);
    try {
        // Opening alone must report the fault; no tensor is looked up first.
        const SafetensorsFile file(path);
        FAIL() << "opened a malformed file";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.code(), EngineErrorCode::MalformedWeights);
        EXPECT_THAT(error.what(), HasSubstr("bad.safetensors"));
        EXPECT_THAT(error.what(), HasSubstr(GetParam().expected));
    }
}

const std::string kEight = R"({"t":{"dtype":"F32","shape":[2],"data_offsets":[0,8]}})";

// Each case aims at one check. The explicit size 3 in short_length keeps the zero bytes that a
// plain literal would lose. All ones plus the 8-byte prefix would wrap to 7, so
// header_length_wraps must be caught by the limit. In shape_overflows 2^32 * 2^32 is 2^64, which
// is 0 in 64 bits. In overlapping, [0,8) and [4,12) share bytes 4 to 7.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedSafetensorsTest,
    ::testing::Values(
        MalformedCase{"empty", "", "truncated"},
        MalformedCase{"short_length", std::string("\x05\x00\x00", 3), "truncated"},
        MalformedCase{"header_past_end", lengthPrefix(4096) + "{}", "truncated"},
        MalformedCase{"header_too_large", lengthPrefix(200ull << 20) + "{}", "exceeds the limit"},
        MalformedCase{"header_length_wraps", lengthPrefix(~0ull) + "{}", "exceeds the limit"},
        MalformedCase{"not_json", fileWith("{\"t\":", 0), "not valid JSON"},
        MalformedCase{"not_object", fileWith("[1,2]   ", 0), "not a JSON object"},
        MalformedCase{"too_deep", fileWith(R"({"t":{"shape":[[[[[[1]]]]]]}})", 0), "nests too deeply"},
        MalformedCase{"missing_fields", fileWith(R"({"t":{"dtype":"F32"}})", 0), "tensor t"},
        MalformedCase{"unknown_dtype", fileWith(R"({"t":{"dtype":"I64","shape":[1],"data_offsets":[0,8]}})", 8),
                      "tensor t: unsupported dtype I64"},
        MalformedCase{"negative_extent", fileWith(R"({"t":{"dtype":"F32","shape":[-2],"data_offsets":[0,8]}})", 8),
                      "tensor t: shape extent"},
        MalformedCase{"shape_overflows",
                      fileWith(R"({"t":{"dtype":"F32","shape":[4294967296,4294967296],"data_offsets":[0,8]}})", 8),
                      "tensor t: shape overflows"},
        MalformedCase{"truncated_data", fileWith(kEight, 4), "tensor t: data runs past the end"},
        MalformedCase{"shape_mismatch", fileWith(R"({"t":{"dtype":"F32","shape":[3],"data_offsets":[0,8]}})", 8),
                      "tensor t: shape does not match"},
        MalformedCase{"reversed_offsets", fileWith(R"({"t":{"dtype":"F32","shape":[0],"data_offsets":[8,0]}})", 8),
                      "tensor t: data_offsets are reversed"},
        MalformedCase{"overlapping",
                      fileWith(R"({"a":{"dtype":"F32","shape":[2],"data_offsets":[0,8]},)"
                               R"("b":{"dtype":"F32","shape":[2],"data_offsets":[4,12]}})",
                               12),
                      "tensor b: data overlaps tensor a"},
        MalformedCase{"misaligned", misalignedFile(), "tensor t: data is not aligned"},
        MalformedCase{"bad_metadata", fileWith(R"({"__metadata__":{"k":1}})", 0), "__metadata__"}),
    [](const auto& info) { return std::string(info.param.title); });

TEST(SafetensorsFileTest, MissingFileIsUnreadable) {
    test::TempDir dir;
    try {
        const SafetensorsFile file(dir / "absent.safetensors");
        FAIL() << "no error";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.code(), EngineErrorCode::FileUnreadable);
        EXPECT_THAT(error.what(), HasSubstr("absent.safetensors"));
    }
}

TEST(HalfFloatTest, RoundTripsAndRoundsToNearestEven) {
    struct Case {
        float value;
        std::uint16_t half;
    };
    // 1e6 is beyond the half range and becomes infinity, and 5.9604645e-8 is 2^-24, the smallest
    // subnormal. 1.00048828125 lies exactly halfway between 0x3c00 and 0x3c01, so the tie goes to
    // the even pattern 0x3c00.
    for (const Case& c : {Case{1.0f, 0x3c00}, Case{-2.0f, 0xc000}, Case{65504.0f, 0x7bff}, Case{1e6f, 0x7c00},
                          Case{5.9604645e-8f, 0x0001}, Case{0.0f, 0x0000}, Case{1.0009765625f, 0x3c01},
                          Case{1.00048828125f, 0x3c00}}) {
        EXPECT_EQ(floatToHalf(c.value), c.half) << c.value;
    }
    // Patterns below 0x7c00 are the non-negative finite halves, subnormals included; the step of 7
    // samples them.
    for (std::uint32_t bits = 0; bits < 0x7c00; bits += 7) {
        const auto half = std::uint16_t(bits);
        EXPECT_EQ(floatToHalf(halfToFloat(half)), half) << bits;
    }
    EXPECT_EQ(floatToBfloat16(1.0f), 0x3f80);
    EXPECT_EQ(bfloat16ToFloat(floatToBfloat16(-3.140625f)), -3.140625f);
}

}  // namespace
}  // namespace sorvane::workspace::engine
