/*
 * Checks the arithmetic that turns paper widths, stored settings and picture measurements into
 * print layouts and bitmap sizes, and the blending of pixels onto white. The tables work alike: a
 * struct holds a named input with its expected result, a parameterised suite runs it, and a lambda
 * makes the name part of the test's name. Zero, negative, infinite and NaN inputs sit beside
 * ordinary ones, because the size functions answer them with a default, a limit or an ExportError.
 * The scale from bookPictureScale is meant for bitmapSize, and one test runs the two together.
 */
#include "export/core/BitmapSize.h"
#include "export/core/PaperLayout.h"
#include "export/core/PrintSizeRules.h"
#include "export/core/WhiteBackground.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace sorvane::exporting {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kA4Width = 595.28;
constexpr double kLetterWidth = 612;

// The braces given for expected fill width, point size and scale, in that order.
struct LayoutCase {
    const char* name;
    double paperWidth;
    double scalingFactor;
    PaperLayout expected;
};

class PaperLayoutFromPaper : public testing::TestWithParam<LayoutCase> {};

TEST_P(PaperLayoutFromPaper, GivesWidthInCSSPixelsAndScale)
{
    const auto layout = PaperLayout::make(GetParam().paperWidth, GetParam().scalingFactor, 14);
    EXPECT_DOUBLE_EQ(layout.width, GetParam().expected.width);
    EXPECT_DOUBLE_EQ(layout.scale, GetParam().expected.scale);
    EXPECT_EQ(layout.pointSize, 14);
    // checked() gives the layout back when it is usable and an ExportError otherwise, so even a
    // bad scaling factor has to end in a printable layout.
    EXPECT_TRUE(std::holds_alternative<PaperLayout>(layout.checked()));
}

// The width is the paper's less 108 points, times 4/3 to go from points to CSS pixels, divided by
// the scale. Letter gives (612 - 108) * 4 / 3 = 672, and at half scale 672 / 0.5 = 1344. A scale
// that is zero, negative, infinite or NaN counts as 1, which keeps it out of the division.
INSTANTIATE_TEST_SUITE_P(
    Cases, PaperLayoutFromPaper,
    testing::Values(LayoutCase{"letter", kLetterWidth, 1, {672, 14, 1}},
                    LayoutCase{"a4", kA4Width, 1, {(kA4Width - 108) * 4 / 3, 14, 1}},
                    // Half the scale doubles the body width; the view stays the printable width.
                    LayoutCase{"half_scale", kLetterWidth, 0.5, {1344, 14, 0.5}},
                    LayoutCase{"zero_scale", kLetterWidth, 0, {672, 14, 1}},
                    LayoutCase{"negative_scale", kLetterWidth, -1, {672, 14, 1}},
                    LayoutCase{"infinite_scale", kLetterWidth, kInfinity, {672, 14, 1}},
                    LayoutCase{"nan_scale", kLetterWidth, kNaN, {672, 14, 1}}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// The scale cancels out: at 1.5 the body is 672 / 1.5 = 448 wide, and 448 * 1.5 is 672 again.
TEST(PaperLayout, ViewIsThePrintableWidthWhateverTheScale)
{
    EXPECT_DOUBLE_EQ(PaperLayout::make(kLetterWidth, 0.5, 12).viewWidth(), 672);
    EXPECT_DOUBLE_EQ(PaperLayout::make(kLetterWidth, 1.5, 12).viewWidth(), 672);
}

TEST(PaperLayout, PaperWithoutPrintableAreaFails)
{
    // 108 leaves a width of exactly zero and 50 a negative one, so the check has to refuse zero as
    // well as what lies below it.
    for (const double paperWidth : {108.0, 50.0, kInfinity, kNaN}) {
        const auto checked = PaperLayout::make(paperWidth, 1, 12).checked();
        ASSERT_TRUE(std::holds_alternative<ExportError>(checked)) << paperWidth;
        EXPECT_EQ(std::get<ExportError>(checked).message, "The selected paper has no printable area.");
    }
}

TEST(PaperLayout, EqualOnlyWhenEveryFieldIs)
{
    const auto layout = PaperLayout::make(kLetterWidth, 1, 12);
    EXPECT_EQ(layout, PaperLayout::make(kLetterWidth, 1, 12));
    EXPECT_NE(layout, PaperLayout::make(kLetterWidth, 1, 13));
    EXPECT_NE(layout, PaperLayout::make(kLetterWidth, 0.9, 12));
    EXPECT_NE(layout, PaperLayout::make(kA4Width, 1, 12));
}

struct PointSizeCase {
    const char* name;
    std::optional<std::int64_t> stored;
    int expected;
};

class BodyPointSize : public testing::TestWithParam<PointSizeCase> {};

TEST_P(BodyPointSize, ReadsStoredValue)
{
    EXPECT_EQ(printBodyPointSize(GetParam().stored), GetParam().expected);
    // Sending the same value through the defaults shows that the stored setting follows the same
    // rules. An absent value is not written, so the key stays missing.
    auto defaults = platform::makeInMemoryDefaults();
    if (GetParam().stored) defaults->setInteger("PrintBodyPointSize", *GetParam().stored);
    EXPECT_EQ(storedPrintBodyPointSize(defaults.get()), GetParam().expected);
}

// Absent and zero both mean the default of 12, while other values are held within 6 to 48, so -20
// gives 6. The case 1 << 40 guards the order of steps: cut down to a 32-bit int before the limits
// apply, it would become 0 and give 12 instead of 48.
INSTANTIATE_TEST_SUITE_P(Cases, BodyPointSize,
                         testing::Values(PointSizeCase{"absent", std::nullopt, 12}, PointSizeCase{"zero", 0, 12},
                                         PointSizeCase{"below_range", 3, 6}, PointSizeCase{"negative", -20, 6},
                                         PointSizeCase{"lowest", 6, 6}, PointSizeCase{"inside", 40, 40},
                                         PointSizeCase{"highest", 48, 48}, PointSizeCase{"above_range", 100, 48},
                                         PointSizeCase{"beyond_int", std::int64_t{1} << 40, 48}),
                         [](const testing::TestParamInfo<PointSizeCase>& info) { return std::string(info.param.name); });

TEST(BodyPointSize, StoredValueIsReadBack)
{
    auto defaults = platform::makeInMemoryDefaults();
    storePrintBodyPointSize(40, defaults.get());
    EXPECT_EQ(storedPrintBodyPointSize(defaults.get()), 40);
    EXPECT_EQ(storedPrintBodyPointSize(nullptr), 12);
}

struct ScaleCase {
    const char* name;
    double factor;
    int percent;
};

class ScalePercent : public testing::TestWithParam<ScaleCase> {};

TEST_P(ScalePercent, FromScalingFactor) { EXPECT_EQ(printScalePercent(GetParam().factor), GetParam().percent); }

// The percent is held within 50 to 200, but a factor that is not positive and finite gives 100, so
// 0.4 becomes 50 while 0 becomes 100. 1.125 is exact in binary, so 112.5 is a true half and must
// go up to 113.
INSTANTIATE_TEST_SUITE_P(Cases, ScalePercent,
                         testing::Values(ScaleCase{"below_half", 0.4, 50}, ScaleCase{"half", 0.5, 50},
                                         ScaleCase{"inside", 1.2, 120}, ScaleCase{"rounds_half_up", 1.125, 113},
                                         ScaleCase{"above_double", 3, 200}, ScaleCase{"zero", 0, 100},
                                         ScaleCase{"negative", -1, 100}, ScaleCase{"infinite", kInfinity, 100},
                                         ScaleCase{"nan", kNaN, 100}),
                         [](const testing::TestParamInfo<ScaleCase>& info) { return std::string(info.param.name); });

// An empty expected means the case must fail with message; where a size is expected, message is
// null and is not read.
struct BitmapCase {
    const char* name;
    double width;
    double height;
    double scale;
    std::optional<BitmapSize> expected;
    const char* message;
};

class BitmapSizes : public testing::TestWithParam<BitmapCase> {};

TEST_P(BitmapSizes, AreCheckedBeforeAllocating)
{
    const auto size = bitmapSize(GetParam().width, GetParam().height, GetParam().scale);
    if (GetParam().expected) {
        ASSERT_TRUE(std::holds_alternative<BitmapSize>(size));
        EXPECT_EQ(std::get<BitmapSize>(size), *GetParam().expected);
    } else {
        ASSERT_TRUE(std::holds_alternative<ExportError>(size));
        EXPECT_EQ(std::get<ExportError>(size).message, GetParam().message);
    }
}

constexpr const char* kNotRendered = "The document could not be rendered as an image.";
constexpr const char* kNotAllocated = "The image could not be allocated.";

// Each side is multiplied by the scale and rounded, halves away from zero: 10.25 * 2 = 20.5 gives
// 21, where rounding to even would give 20. 16384 * 16384 = 268435456 pixels still pass, one more
// row does not. A bad width or height reports a failed rendering; a bad scale, a side that rounds
// to 0 or too many pixels reports a failed allocation. The product of the 1e200 sides overflows
// even a double, so it must be judged before it becomes an integer.
INSTANTIATE_TEST_SUITE_P(
    Cases, BitmapSizes,
    testing::Values(BitmapCase{"double", 900, 1200.25, 2, BitmapSize{1800, 2401}, nullptr},
                    BitmapCase{"halves_away_from_zero", 10.25, 10.75, 2, BitmapSize{21, 22}, nullptr},
                    BitmapCase{"book_picture", 300, 150, 2, BitmapSize{600, 300}, nullptr},
                    BitmapCase{"at_pixel_cap", 8192, 8192, 2, BitmapSize{16384, 16384}, nullptr},
                    BitmapCase{"one_row_over_pixel_cap", 8192, 8192.5, 2, std::nullopt, kNotAllocated},
                    BitmapCase{"over_pixel_cap", 900, 140102, 2, std::nullopt, kNotAllocated},
                    BitmapCase{"zero_width", 0, 100, 2, std::nullopt, kNotRendered},
                    BitmapCase{"negative_height", 100, -1, 2, std::nullopt, kNotRendered},
                    BitmapCase{"infinite_height", 100, kInfinity, 2, std::nullopt, kNotRendered},
                    BitmapCase{"nan_width", kNaN, 100, 2, std::nullopt, kNotRendered},
                    BitmapCase{"zero_scale", 100, 100, 0, std::nullopt, kNotAllocated},
                    BitmapCase{"negative_scale", 100, 100, -1, std::nullopt, kNotAllocated},
                    BitmapCase{"infinite_scale", 100, 100, kInfinity, std::nullopt, kNotAllocated},
                    BitmapCase{"nan_scale", 100, 100, kNaN, std::nullopt, kNotAllocated},
                    BitmapCase{"rounds_to_nothing", 0.1, 100, 2, std::nullopt, kNotAllocated},
                    BitmapCase{"product_beyond_integers", 1e200, 1e200, 2, std::nullopt, kNotAllocated}),
    [](const testing::TestParamInfo<BitmapCase>& info) { return std::string(info.param.name); });

struct PictureScaleCase {
    const char* name;
    double width;
    double height;
    double displayWidth;
    double scale;
};

class BookPictureScale : public testing::TestWithParam<PictureScaleCase> {};

TEST_P(BookPictureScale, IsTwiceTheShownWidthWithinTheLongestSide)
{
    EXPECT_DOUBLE_EQ(bookPictureScale(GetParam().width, GetParam().height, GetParam().displayWidth),
                     GetParam().scale);
}

// The scale is twice the display width over the laid-out width, as in 2 * 600 / 300 = 4, lowered
// where the longest side would pass 8192 pixels: 8192 / 10000 = 0.8192. Unusable measurements give
// 0, a scale that bitmapSize refuses.
INSTANTIATE_TEST_SUITE_P(
    Cases, BookPictureScale,
    testing::Values(PictureScaleCase{"shown_as_laid_out", 300, 200, 300, 2},
                    // A diagram fitted into a smaller box keeps the size it was laid out at.
                    PictureScaleCase{"fitted_diagram", 300, 200, 600, 4},
                    PictureScaleCase{"tall_diagram", 400, 10000, 400, 0.8192},
                    PictureScaleCase{"zero_width", 0, 100, 100, 0},
                    PictureScaleCase{"zero_display_width", 100, 100, 0, 0},
                    PictureScaleCase{"infinite_height", 100, kInfinity, 100, 0},
                    PictureScaleCase{"nan_display_width", 100, 100, kNaN, 0}),
    [](const testing::TestParamInfo<PictureScaleCase>& info) { return std::string(info.param.name); });

TEST(BookPictureScale, TallDiagramStaysWithinTheLongestSide)
{
    // 400 * 0.8192 = 327.68 becomes 328, and the long side must land on 8192 without rounding past
    // it.
    const auto size = std::get<BitmapSize>(bitmapSize(400, 10000, bookPictureScale(400, 10000, 400)));
    EXPECT_LE(std::max(size.width, size.height), 8192);
    EXPECT_EQ(size.height, 8192);
}

struct WhiteCase {
    const char* name;
    std::uint32_t pixel;  // premultiplied ARGB
    std::uint32_t expected;
};

class WhiteBackground : public testing::TestWithParam<WhiteCase> {};

// One row of two pixels with a stride of three, so the padding shows that
// only pixels are touched.
TEST_P(WhiteBackground, LaysPremultipliedPixelsOverWhite)
{
    std::array<std::uint32_t, 6> rows{GetParam().pixel, GetParam().pixel, 0x12345678u,
                                      GetParam().pixel, GetParam().pixel, 0x12345678u};
    // The stride is in bytes: three pixels of four bytes, of which two belong to the image.
    compositeOnWhite(reinterpret_cast<std::uint8_t*>(rows.data()), BitmapSize{2, 2}, 3 * 4);
    for (std::size_t i : {0u, 1u, 3u, 4u}) EXPECT_EQ(rows[i], GetParam().expected) << std::hex << rows[i];
    EXPECT_EQ(rows[2], 0x12345678u);
    EXPECT_EQ(rows[5], 0x12345678u);
}

// Each colour gains 255 minus alpha. For 0x80800040 that is 0x7F, so red is 0x80 + 0x7F = 0xFF,
// green 0x7F and blue 0x40 + 0x7F = 0xBF. In the last case red would be 0xFF + 0xEF, which no
// longer fits its byte and has to stop at 0xFF.
INSTANTIATE_TEST_SUITE_P(
    Cases, WhiteBackground,
    testing::Values(WhiteCase{"transparent", 0x00000000u, 0xFFFFFFFFu},
                    WhiteCase{"opaque", 0xFF102030u, 0xFF102030u},
                    WhiteCase{"half_covered", 0x80800040u, 0xFFFF7FBFu},
                    WhiteCase{"channel_above_alpha_is_clamped", 0x10FF0000u, 0xFFFFEFEFu}),
    [](const testing::TestParamInfo<WhiteCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvane::exporting
