#include "platform/text/NumberFormatting.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <locale>

namespace sorvane::platform {
namespace {

struct NumberCase {
    const char* name;
    std::function<std::string()> format;
    const char* expected;
};

const std::vector<NumberCase>& numberCases()
{
    static const std::vector<NumberCase> cases = {
        {"fixed_three", [] { return formatFixed(1.0 / 3, 3); }, "0.333"},
        {"fixed_rounds_like_printf", [] { return formatFixed(2.675, 2); }, "2.67"},
        {"fixed_zero_decimals", [] { return formatFixed(2.5, 0); }, "2"},
        {"fixed_negative", [] { return formatFixed(-1.25, 3); }, "-1.250"},
        {"fixed_large", [] { return formatFixed(1e20, 1); }, "100000000000000000000.0"},
        {"shortest_fraction", [] { return formatShortest(1.5); }, "1.5"},
        {"shortest_whole", [] { return formatShortest(2.0); }, "2"},
        {"shortest_no_exponent_big", [] { return formatShortest(1e21); }, "1000000000000000000000"},
        {"shortest_no_exponent_small", [] { return formatShortest(1e-7); }, "0.0000001"},
        {"shortest_round_trip", [] { return formatShortest(0.1 + 0.2); }, "0.30000000000000004"},
        {"shortest_negative_zero", [] { return formatShortest(-0.0); }, "0"},
        {"shortest_nan", [] { return formatShortest(std::nan("")); }, "0"},
        {"shortest_infinity", [] { return formatFixed(std::numeric_limits<double>::infinity(), 2); }, "0.00"},
        {"keeping_point_whole", [] { return formatShortestKeepingPoint(14); }, "14.0"},
        {"keeping_point_fraction", [] { return formatShortestKeepingPoint(0.75); }, "0.75"},
        {"integer", [] { return formatInteger(-1234567); }, "-1234567"},
    };
    return cases;
}

class NumberFormattingTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberFormattingTest, WritesCLocaleForm)
{
    EXPECT_EQ(GetParam().format(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, NumberFormattingTest, ::testing::ValuesIn(numberCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A desktop session sets the process locale from the environment; a German
// one writes "1,5" through printf. Our formatting must not follow it.
TEST(NumberFormattingLocaleTest, UnchangedUnderCommaDecimalLocale)
{
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    const char* chosen = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE", "fr_FR", "ru_RU.UTF-8"}) {
        if (std::setlocale(LC_ALL, name)) {
            char probe[16];
            std::snprintf(probe, sizeof probe, "%.1f", 1.5);
            if (std::string(probe) == "1,5") {
                chosen = name;
                break;
            }
        }
    }
    if (!chosen) {
        std::setlocale(LC_ALL, saved.c_str());
        GTEST_SKIP() << "no locale with a decimal comma is installed (generate de_DE.UTF-8)";
    }
    std::locale::global(std::locale(chosen));
    for (const auto& c : numberCases()) EXPECT_EQ(c.format(), c.expected) << c.name << " under " << chosen;
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
}  // namespace sorvane::platform
