/*
 * Checks quantised matrix products two ways: within a tolerance against values from a NumPy
 * script, and bit for bit between kernel sets and ways of splitting the work. The fixture writes
 * random matrices to a safetensors file once, runs the script on it, and keeps both files open for
 * its tests, which find tensors by case name. The bit tests need no script: they point a
 * QuantisedMatrix at local vectors of packed codes, scales and biases. Further tests hand in unfit
 * specs or tensors and check which error and tensor name come back, and the last takes weights
 * from quantiser to file and back.
 */
#include "workspace/models/engine/AffineQuantiser.h"
#include "workspace/models/engine/EngineError.h"
#include "workspace/models/engine/HalfFloat.h"
#include "workspace/models/engine/Linear.h"
#include "workspace/models/engine/ParallelLinear.h"
#include "workspace/models/engine/QuantKernels.h"
#include "workspace/models/engine/QuantisedMatrix.h"
#include "workspace/models/engine/SafetensorsFile.h"
#include "workspace/models/engine/SafetensorsWriter.h"
#include "workspace/models/engine/ThreadPool.h"

#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace sorvane::workspace::engine {
namespace {

constexpr std::size_t kRows = 19;  // not a multiple of the kernels' row blocks
// A multiple of the largest group, 128, and of 32, so that a row fills whole words at any width: 3
// bits take 256 * 3 / 32 = 24 words. Groups of 32, 64 and 128 give 8, 4 and 2 scales per row.
constexpr std::size_t kColumns = 256;
constexpr std::size_t kTokens = 5;
constexpr double kTolerance = 1e-5;

// The name doubles as the tensor prefix in both files, b4g64f16 for 4 bits in groups of 64 with
// F16 scales. The refusal tests spell such names out as literals, so a new format has to be
// carried over there too.
struct Case {
    QuantisationSpec spec;
    DType scaleType;
    std::string name() const {
        return "b" + std::to_string(spec.bits) + "g" + std::to_string(spec.groupSize) +
               (scaleType == DType::BF16 ? "bf16" : "f16");
    }
};

std::vector<Case> allCases() {
    std::vector<Case> cases;
    for (int bits : {2, 3, 4, 5, 6, 8}) {
        for (int group : {32, 64, 128}) {
            for (DType type : {DType::F16, DType::BF16}) {
                cases.push_back({{bits, group}, type});
            }
        }
    }
    return cases;
}

// Writes random codes, scales, biases and inputs for every case, then has the NumPy
// script compute the expected products from that very file.
class QuantisedKernelTest : public ::testing::Test {
protected:
    // GoogleTest runs this once before the fixture's first test, so the script starts once and not
    // per test. The order is fixed: the cases must be written before the script reads them, and
    // the expected values can be opened only after it has ended.
    static void SetUpTestSuite() {
        dir_ = std::make_unique<test::TempDir>("sorvane-quant");
        std::mt19937 random(20261226);
        SafetensorsWriter writer;
        for (const Case& c : allCases()) {
            const auto groups = std::int64_t(kColumns) / c.spec.groupSize;
            std::uniform_int_distribution<std::uint32_t> code(0, (1u << c.spec.bits) - 1u);
            std::vector<std::uint32_t> codes(kRows * kColumns);
            std::generate(codes.begin(), codes.end(), [&] { return code(random); });
            std::uniform_real_distribution<float> scale(0.01f, 0.2f);
            std::uniform_real_distribution<float> bias(-1.0f, 1.0f);
            std::uniform_real_distribution<float> input(-1.0f, 1.0f);
            std::vector<float> scales(kRows * std::size_t(groups));
            std::vector<float> biases(scales.size());
            std::generate(scales.begin(), scales.end(), [&] { return scale(random); });
            std::generate(biases.begin(), biases.end(), [&] { return bias(random); });
            std::vector<float> x(kTokens * kColumns);
            std::generate(x.begin(), x.end(), [&] { return input(random); });
            const std::string name = c.name();
            // The weight is stored as packed 32-bit words, so its second dimension counts words
            // and not columns: 256 codes of 5 bits take 40.
            writer.addU32(name + ".weight", {std::int64_t(kRows), std::int64_t(kColumns) * c.spec.bits / 32},
                          packCodes(codes, kRows, kColumns, c.spec.bits));
            // The floats are rounded to the case's half type on writing. Kernels and script both
            // start from the stored values, so this rounding does not count towards the measured
            // error.
            writer.addHalf(name + ".scales", c.scaleType, {std::int64_t(kRows), groups}, scales);
            writer.addHalf(name + ".biases", c.scaleType, {std::int64_t(kRows), groups}, biases);
            writer.addF32(name + ".x", {std::int64_t(kTokens), std::int64_t(kColumns)}, x);
            writer.setMetadata(name, std::to_string(c.spec.bits) + "," + std::to_string(c.spec.groupSize));
        }
        writer.write(*dir_ / "cases.safetensors");
        const auto script = test::sourceDirectory() / "tests/workspace/models/engine/quantised_reference.py";
        const auto run = test::runProgram(
            {"/usr/bin/python3", script.string(), (*dir_ / "cases.safetensors").string(), (*dir_ / "expected.safetensors").string()},
            test::environmentWithout({}));
        ASSERT_EQ(run.status, 0) << run.err;
        cases_ = std::make_unique<SafetensorsFile>(*dir_ / "cases.safetensors");
        expected_ = std::make_unique<SafetensorsFile>(*dir_ / "expected.safetensors");
    }

    static void TearDownTestSuite() {
        // Static members outlive the tests, so they are released by hand: the two opened files
        // first, then the directory they were opened from.
        expected_.reset();
        cases_.reset();
        dir_.reset();
    }

    static QuantisedMatrix matrix(const Case& c) {
        const std::string name = c.name();
        return QuantisedMatrix::fromTensors("cases.safetensors", cases_->tensor(name + ".weight"),
                                            cases_->tensor(name + ".scales"), cases_->tensor(name + ".biases"), c.spec);
    }

    // Every value within kTolerance of the largest reference magnitude of its row.
    static void expectNear(const float* actual, const float* reference, std::size_t rows, std::size_t columns,
                           const std::string& what) {
        // Scaling by the row's peak keeps small values, whose terms nearly cancel, from failing on
        // rounding alone; a row peaking at 20 may be off by 2e-4. A NaN in actual fails as well,
        // because no comparison with it holds. The assertion leaves only this helper, so the
        // calling test goes on to its next case.
        for (std::size_t r = 0; r < rows; ++r) {
            double largest = 0.0;
            for (std::size_t c = 0; c < columns; ++c) {
                largest = std::max(largest, std::abs(double(reference[r * columns + c])));
            }
            for (std::size_t c = 0; c < columns; ++c) {
                const double error = std::abs(double(actual[r * columns + c]) - double(reference[r * columns + c]));
                ASSERT_LE(error, kTolerance * largest) << what << " at [" << r << ", " << c << "]";
            }
        }
    }

    // The scalar kernel is in the list on any machine and the wide ones join when isAvailable says
    // so, so the tests cover fewer sets on a processor without them.
    static std::vector<KernelSet> kernelSets() {
        std::vector<KernelSet> sets{KernelSet::Scalar};
        for (KernelSet set : {KernelSet::Avx2, KernelSet::Avx512}) {
            if (isAvailable(set)) sets.push_back(set);
        }
        return sets;
    }

    static std::string nameOf(KernelSet set) {
        switch (set) {
        case KernelSet::Scalar: return " scalar";
        case KernelSet::Avx2: return " avx2";
        case KernelSet::Avx512: return " avx512";
        }
        return "";
    }

    // Static because GoogleTest makes a new fixture object for each test while this data must last
    // for all of them. SetUpTestSuite fills the three pointers and TearDownTestSuite empties them.
    static inline std::unique_ptr<test::TempDir> dir_;
    static inline std::unique_ptr<SafetensorsFile> cases_;
    static inline std::unique_ptr<SafetensorsFile> expected_;
};

TEST_F(QuantisedKernelTest, DequantisedRowsMatchTheReference) {
    for (const Case& c : allCases()) {
        const auto w = matrix(c);
        ASSERT_EQ(w.columns, kColumns);
        std::vector<float> rows(kRows * kColumns);
        for (std::size_t r = 0; r < kRows; ++r) {
            w.dequantiseRow(r, rows.data() + r * kColumns);
        }
        expectNear(rows.data(), expected_->tensor(c.name() + ".dequant").as<float>(), kRows, kColumns, c.name());
    }
}

TEST_F(QuantisedKernelTest, GemvMatchesTheReferenceInEveryKernelSet) {
    for (KernelSet set : kernelSets()) {
        for (const Case& c : allCases()) {
            const auto w = matrix(c);
            // NAN marks rows that no call has written, so a gap between the ranges fails the
            // comparison instead of passing by chance.
            std::vector<float> y(kRows, NAN);
            // Two row ranges, as the pool splits them.
            gemvRows(set, w, cases_->tensor(c.name() + ".x").as<float>(), y.data(), 0, 7);
            // Both calls get the start of y, so results are placed by absolute row: this one fills
            // y[7] to y[18]. The end of a range is exclusive, which is why 7 appears in both calls
            // but is computed once.
            gemvRows(set, w, cases_->tensor(c.name() + ".x").as<float>(), y.data(), 7, kRows);
            // The 19 products count as one row here, so the tolerance follows the largest product
            // of the vector.
            expectNear(y.data(), expected_->tensor(c.name() + ".gemv").as<float>(), 1, kRows,
                       c.name() + nameOf(set));
        }
    }
}

TEST_F(QuantisedKernelTest, GemmMatchesTheReferenceInEveryKernelSet) {
    for (KernelSet set : kernelSets()) {
        for (const Case& c : allCases()) {
            const auto w = matrix(c);
            // The output is ordered by token: the product of token t with row r sits at t * 19 +
            // r, 95 values in all.
            std::vector<float> y(kTokens * kRows, NAN);
            gemmRows(set, w, cases_->tensor(c.name() + ".x").as<float>(), kTokens, y.data(), 0, 11);
            gemmRows(set, w, cases_->tensor(c.name() + ".x").as<float>(), kTokens, y.data(), 11, kRows);
            expectNear(y.data(), expected_->tensor(c.name() + ".gemm").as<float>(), kTokens, kRows,
                       c.name() + nameOf(set));
        }
    }
}

TEST(QuantisedKernelBitsTest, WideRegistersAndTilesGiveThePromptProductsTheirBits) {
    // The 512-bit prompt kernel must give every value the 256-bit kernel gives,
    // bit for bit, however the pool splits rows and tokens: stored vectors made
    // by either must never differ.
    if (!isAvailable(KernelSet::Avx512)) GTEST_SKIP() << "this processor has no AVX-512";
    struct Shape {
        std::size_t rows, columns, tokens, split;
        QuantisationSpec spec;
    };
    // Columns must be a multiple of the group size, as the scale count is rows * (columns /
    // group): 1088 / 64 = 17 groups in the second shape. The last number before the spec is the
    // rows per call: 19 rows by 7 run as 0-7, 7-14 and 14-19, while 30 by 30 is a single call.
    const std::vector<Shape> shapes = {
        {36, 1024, 32, 12, {4, 64}},  // whole blocks, column pieces, groups of eight tokens
        {19, 1088, 21, 7, {4, 64}},   // an odd last row, tokens after the groups, a short last piece
        {30, 256, 18, 30, {8, 32}},   // two tokens after the groups of four, eight bits
        {8, 640, 22, 3, {4, 128}},    // rows split into odd ranges
        {25, 128, 3, 25, {4, 64}},    // fewer tokens than the wide kernel takes
    };
    std::mt19937 random(42);
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(std::to_string(shape.rows) + "x" + std::to_string(shape.columns) + ", " +
                     std::to_string(shape.tokens) + " tokens");
        const std::size_t group = std::size_t(shape.spec.groupSize);
        const std::size_t columns = shape.columns;
        std::uniform_int_distribution<std::uint32_t> code(0, (1u << shape.spec.bits) - 1u);
        std::vector<std::uint32_t> codes(shape.rows * columns);
        std::generate(codes.begin(), codes.end(), [&] { return code(random); });
        const auto words = packCodes(codes, shape.rows, columns, shape.spec.bits);
        std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
        std::vector<std::uint16_t> scales(shape.rows * (columns / group)), biases(scales.size());
        for (std::size_t i = 0; i < scales.size(); ++i) {
            // These scales run from -0.1 to 0.1, so negative and tiny ones occur, which the
            // fixture's range of 0.01 to 0.2 leaves out.
            scales[i] = floatToHalf(uniform(random) * 0.1f);
            biases[i] = floatToHalf(uniform(random));
        }
        // The matrix is given pointers into words, scales and biases, so these vectors have to
        // outlive it and must not be resized. 1088 columns of 4 bits make 136 words per row.
        const QuantisedMatrix w{.rows = shape.rows, .columns = columns, .spec = shape.spec, .codes = words.data(),
                                .wordsPerRow = columns * std::size_t(shape.spec.bits) / 32, .scales = scales.data(),
                                .biases = biases.data(), .scaleType = DType::F16};
        std::vector<float> x(shape.tokens * columns);
        std::generate(x.begin(), x.end(), [&] { return uniform(random); });
        std::vector<float> narrow(shape.tokens * shape.rows, NAN), wide(narrow.size(), NAN);
        for (std::size_t begin = 0; begin < shape.rows; begin += shape.split) {
            const std::size_t end = std::min(shape.rows, begin + shape.split);
            gemmRows(KernelSet::Avx2, w, x.data(), shape.tokens, narrow.data(), begin, end);
            gemmRows(KernelSet::Avx512, w, x.data(), shape.tokens, wide.data(), begin, end);
        }
        for (std::size_t i = 0; i < narrow.size(); ++i) {
            // Comparing bit patterns is stricter than comparing floats, for which 0.0 equals -0.0.
            ASSERT_EQ(std::bit_cast<std::uint32_t>(wide[i]), std::bit_cast<std::uint32_t>(narrow[i]))
                << "token " << i / shape.rows << ", row " << i % shape.rows;
        }
        // Tiles of a long prompt: one call over several tiles gives what a call per
        // tile gives, in every kernel set.
        for (KernelSet set : {KernelSet::Scalar, KernelSet::Avx2, KernelSet::Avx512}) {
            // Both lengths leave a shorter last tile: 32 tokens run as 11, 11 and 10, then as 17
            // and 15, and 3 tokens as 2 and 1 both times.
            for (const std::size_t tile : {shape.tokens / 3 + 1, shape.tokens / 2 + 1}) {
                std::vector<float> apart(narrow.size(), NAN), together(narrow.size(), NAN);
                for (std::size_t start = 0; start < shape.tokens; start += tile) {
                    // Input moves on by start * columns floats and output by start * rows, so the
                    // separate calls fill one buffer in the same token order as the single
                    // gemmTiles call below.
                    gemmRows(set, w, x.data() + start * columns, std::min(tile, shape.tokens - start),
                             apart.data() + start * shape.rows, 0, shape.rows);
                }
                gemmTiles(set, w, x.data(), shape.tokens, tile, together.data(), 0, shape.rows);
                for (std::size_t i = 0; i < apart.size(); ++i) {
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(together[i]), std::bit_cast<std::uint32_t>(apart[i]))
                        << "tiles of " << tile << ", token " << i / shape.rows << ", row " << i % shape.rows;
                }
            }
        }
    }
}

TEST(QuantisedKernelBitsTest, WideRegistersGiveTheDecodeProductsTheirBits) {
    // A decoded token's product in 512-bit registers must give every value the
    // 256-bit kernel gives, bit for bit, over any split of the rows.
    if (!isAvailable(KernelSet::Avx512)) GTEST_SKIP() << "this processor has no AVX-512";
    struct Shape {
        std::size_t rows, columns, split;
        QuantisationSpec spec;
        DType scaleType;
    };
    const std::vector<Shape> shapes = {
        {40, 2048, 16, {4, 64}, DType::F16},   // the decoder's own groups
        {13, 1024, 5, {4, 32}, DType::F16},    // short groups, odd ranges
        {9, 1536, 9, {4, 128}, DType::BF16},   // long groups, brain-float scales
        {11, 512, 4, {8, 64}, DType::F16},     // eight bits take the 256-bit kernel
        {7, 640, 7, {3, 64}, DType::F16},      // three bits, the scalar kernel
    };
    std::mt19937 random(7);
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(std::to_string(shape.rows) + "x" + std::to_string(shape.columns) + ", " +
                     std::to_string(shape.spec.bits) + " bits, groups of " + std::to_string(shape.spec.groupSize));
        const std::size_t group = std::size_t(shape.spec.groupSize);
        std::uniform_int_distribution<std::uint32_t> code(0, (1u << shape.spec.bits) - 1u);
        std::vector<std::uint32_t> codes(shape.rows * shape.columns);
        std::generate(codes.begin(), codes.end(), [&] { return code(random); });
        const auto words = packCodes(codes, shape.rows, shape.columns, shape.spec.bits);
        std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
        std::vector<std::uint16_t> scales(shape.rows * (shape.columns / group)), biases(scales.size());
        // Brain float is the upper half of a 32-bit float, so the shift cuts off the low mantissa
        // bits: 1.0f is 0x3F800000 and becomes 0x3F80. Cutting instead of rounding does not
        // disturb the test, as both kernels read the same stored value.
        auto raw = [&](float value) {
            return shape.scaleType == DType::BF16 ? std::uint16_t(std::bit_cast<std::uint32_t>(value) >> 16)
                                                  : floatToHalf(value);
        };
        for (std::size_t i = 0; i < scales.size(); ++i) {
            scales[i] = raw(uniform(random) * 0.1f);
            biases[i] = raw(uniform(random));
        }
        const QuantisedMatrix w{.rows = shape.rows, .columns = shape.columns, .spec = shape.spec, .codes = words.data(),
                                .wordsPerRow = shape.columns * std::size_t(shape.spec.bits) / 32,
                                .scales = scales.data(), .biases = biases.data(), .scaleType = shape.scaleType};
        std::vector<float> x(shape.columns);
        std::generate(x.begin(), x.end(), [&] { return uniform(random); });
        std::vector<float> narrow(shape.rows, NAN), wide(shape.rows, NAN);
        // The 256-bit run takes all rows in one call and the 512-bit run goes range by range, so
        // the comparison covers the split as well as the registers.
        gemvRows(KernelSet::Avx2, w, x.data(), narrow.data(), 0, shape.rows);
        // 13 rows with a split of 5 run as 0-5, 5-10 and 10-13. The output pointer is not moved,
        // because rows are numbered from the start of the matrix.
        for (std::size_t begin = 0; begin < shape.rows; begin += shape.split) {
            gemvRows(KernelSet::Avx512, w, x.data(), wide.data(), begin, std::min(shape.rows, begin + shape.split));
        }
        for (std::size_t r = 0; r < shape.rows; ++r) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(wide[r]), std::bit_cast<std::uint32_t>(narrow[r])) << "row " << r;
        }
    }
}

TEST(ParallelGemmTest, LongPromptsGiveTheValuesOfOneCallPerTile) {
    // A long prompt is split over the pool by groups of token tiles and pieces of
    // rows; each value must be the one a single call per tile over all rows gives.
    std::mt19937 random(5);
    struct Shape {
        std::size_t rows, columns, tokens;
    };
    for (const Shape shape : {Shape{100, 512, 300}, Shape{37, 2048, 290}, Shape{50, 6144, 260}}) {
        SCOPED_TRACE(std::to_string(shape.rows) + "x" + std::to_string(shape.columns));
        std::uniform_int_distribution<std::uint32_t> code(0, 15);
        std::vector<std::uint32_t> codes(shape.rows * shape.columns);
        std::generate(codes.begin(), codes.end(), [&] { return code(random); });
        const auto words = packCodes(codes, shape.rows, shape.columns, 4);
        std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
        std::vector<std::uint16_t> scales(shape.rows * shape.columns / 64), biases(scales.size());
        for (std::size_t i = 0; i < scales.size(); ++i) {
            scales[i] = floatToHalf(uniform(random) * 0.1f);
            biases[i] = floatToHalf(uniform(random));
        }
        // Eight 4-bit codes fit in a 32-bit word, hence columns / 8. The vectors behind the
        // pointers are needed until the last product below.
        const Linear w(QuantisedMatrix{.rows = shape.rows, .columns = shape.columns, .spec = {4, 64},
                                       .codes = words.data(), .wordsPerRow = shape.columns / 8,
                                       .scales = scales.data(), .biases = biases.data(), .scaleType = DType::F16});
        std::vector<float> x(shape.tokens * shape.columns);
        std::generate(x.begin(), x.end(), [&] { return uniform(random); });
        // As many tokens as fit in 256 KiB of float input, but at least eight: 512 columns give
        // 128, 2048 give 32 and 6144 give 10, and the lower bound takes over above 8192 columns.
        // 300 tokens in tiles of 128 run as 128, 128 and 44.
        const std::size_t tile = std::max<std::size_t>(8, 256 * 1024 / (shape.columns * sizeof(float)));
        std::vector<float> expected(shape.tokens * shape.rows, NAN), actual(expected.size(), NAN);
        for (std::size_t start = 0; start < shape.tokens; start += tile) {
            w.gemmRows(bestKernelSet(), x.data() + start * shape.columns, std::min(tile, shape.tokens - start),
                       expected.data() + start * shape.rows, 0, shape.rows);
        }
        ThreadPool pool(4);
        parallelGemm(pool, bestKernelSet(), w, x.data(), shape.tokens, actual.data());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(actual[i]), std::bit_cast<std::uint32_t>(expected[i]))
                << "token " << i / shape.rows << ", row " << i % shape.rows;
        }
    }
}

// The tensors form a valid 4-bit case with groups of 64, and only the spec changes. The weight
// would not fit 7 bits either, which need 56 words per row where it has 32, yet the error must be
// UnsupportedQuantisation, so the spec has to be judged before the shapes.
TEST_F(QuantisedKernelTest, RefusesWidthsAndGroupsWithoutAKernel) {
    const Case c{{4, 64}, DType::F16};
    for (const QuantisationSpec spec : {QuantisationSpec{7, 64}, QuantisationSpec{1, 64}, QuantisationSpec{4, 16},
                                        QuantisationSpec{4, 256}, QuantisationSpec{16, 64}}) {
        try {
            QuantisedMatrix::fromTensors("cases.safetensors", cases_->tensor(c.name() + ".weight"),
                                         cases_->tensor(c.name() + ".scales"), cases_->tensor(c.name() + ".biases"), spec);
            FAIL() << spec.bits << " bits, groups of " << spec.groupSize;
        } catch (const EngineError& error) {
            EXPECT_EQ(error.code(), EngineErrorCode::UnsupportedQuantisation);
            EXPECT_NE(std::string(error.what()).find("b4g64f16.weight"), std::string::npos) << error.what();
        }
    }
}

TEST_F(QuantisedKernelTest, RefusesTensorsThatDisagree) {
    struct Mismatch {
        const char* weight;
        const char* scales;
        const char* biases;
        QuantisationSpec spec;
        const char* blamed;
    };
    // Each borrows tensors of another case, so shapes or dtypes disagree.
    for (const Mismatch& m : {
             // Groups of 32 give 8 scales per row where groups of 64 need 4, the second case pairs
             // F16 scales with BF16 biases, and x is a 5 by 256 F32 tensor. In the last case the
             // weight's 24 words read at 4 bits make 192 columns, or 3 groups, so the blame falls
             // on the scales, which have 4.
             Mismatch{"b4g64f16.weight", "b4g32f16.scales", "b4g64f16.biases", {4, 64}, "b4g32f16.scales"},
             Mismatch{"b4g64f16.weight", "b4g64f16.scales", "b4g64bf16.biases", {4, 64}, "b4g64bf16.biases"},
             Mismatch{"b4g64f16.x", "b4g64f16.scales", "b4g64f16.biases", {4, 64}, "b4g64f16.x"},
             Mismatch{"b4g64f16.weight", "b4g64f16.x", "b4g64f16.biases", {4, 64}, "b4g64f16.x"},
             Mismatch{"b3g64f16.weight", "b4g64f16.scales", "b4g64f16.biases", {4, 64}, "b4g64f16.scales"},
         }) {
        try {
            QuantisedMatrix::fromTensors("cases.safetensors", cases_->tensor(m.weight), cases_->tensor(m.scales),
                                         cases_->tensor(m.biases), m.spec);
            FAIL() << m.blamed;
        } catch (const EngineError& error) {
            EXPECT_EQ(error.code(), EngineErrorCode::MalformedWeights);
            EXPECT_NE(std::string(error.what()).find(m.blamed), std::string::npos) << error.what();
        }
    }
}

TEST(AffineQuantiserTest, DequantisedWeightsStayWithinHalfAStep) {
    std::mt19937 random(7);
    std::normal_distribution<float> normal(0.0f, 0.05f);
    for (const QuantisationSpec spec : {QuantisationSpec{4, 64}, QuantisationSpec{8, 32}, QuantisationSpec{3, 128}}) {
        for (DType type : {DType::F16, DType::BF16}) {
            // Being constant expressions, these may stand in the braced shapes below, where a
            // run-time std::size_t would be a narrowing conversion to a signed dimension.
            constexpr std::size_t rows = 3;
            constexpr std::size_t columns = 256;
            std::vector<float> weights(rows * columns);
            std::generate(weights.begin(), weights.end(), [&] { return normal(random); });
            const auto tensors = quantiseAffine(weights, rows, columns, spec, type);
            SafetensorsWriter writer;
            const auto groups = std::int64_t(columns) / spec.groupSize;
            writer.addU32("w.weight", {rows, std::int64_t(columns) * spec.bits / 32}, tensors.codes);
            writer.addHalf("w.scales", type, {rows, groups}, tensors.scales);
            writer.addHalf("w.biases", type, {rows, groups}, tensors.biases);
            test::TempDir dir;
            writer.write(dir / "w.safetensors");
            const SafetensorsFile file(dir / "w.safetensors");
            const auto w = QuantisedMatrix::fromTensors("w.safetensors", file.tensor("w.weight"), file.tensor("w.scales"),
                                                        file.tensor("w.biases"), spec);
            std::vector<float> row(columns);
            for (std::size_t r = 0; r < rows; ++r) {
                w.dequantiseRow(r, row.data());
                for (std::size_t c = 0; c < columns; ++c) {
                    // Column c belongs to group c / groupSize, so with groups of 64 column 130
                    // uses the third scale. The scale is the distance between neighbouring codes.
                    const float step = w.scale(r, c / std::size_t(spec.groupSize));
                    // bf16 rounding of the minimum can move it by up to a step's worth at 8 bits.
                    const float allowed = step * 0.5f + std::abs(weights[r * columns + c]) * 0.01f + 1e-6f;
                    // Rounding to the nearest code costs at most half a step, and the other two
                    // terms leave room for the rounded scale and bias. With a step of 0.02 and a
                    // weight of 0.1 the limit is 0.01 + 0.001 + 0.000001 = 0.011001.
                    ASSERT_LE(std::abs(row[c] - weights[r * columns + c]), allowed) << spec.bits << " bits, column " << c;
                }
            }
        }
    }
}

}  // namespace
}  // namespace sorvane::workspace::engine
