/*
 * Runs mayRenderSlowly over generated Markdown and compares its verdict with the expected one.
 * Several slow inputs are paired with one a single step smaller that must come back false, so each
 * such pair pins a limit from both sides. Moving a limit in the estimate means changing the counts
 * in both halves of its pair.
 */
#include "render/RenderCostEstimate.h"

#include <gtest/gtest.h>

#include <string>

namespace sorvane::render {
namespace {

std::string repeated(const std::string& unit, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i) text += unit;
    return text;
}

// n cells give n + 1 pipes and 4n + 2 bytes, so row(2) is "| a | a |" and a line feed.
std::string row(int cells) { return "|" + repeated(" a |", cells) + "\n"; }

struct CostCase {
    // Becomes part of the test's name, so it must be unique here and hold only letters and digits.
    const char* name;
    std::string markdown;
    bool slow;
};

class MayRenderSlowlyTest : public testing::TestWithParam<CostCase> {};

TEST_P(MayRenderSlowlyTest, TellsSlowShapes) { EXPECT_EQ(mayRenderSlowly(GetParam().markdown), GetParam().slow); }

// Width times lines decides the table cases: 15 rows of 1000 cells are slow and 14 are not, and a
// 1000-cell header counts the same with 14 or 13 one-letter lines below it, until a blank line
// ends the run. For fences the lines count: 199 pairs and one opener make 399, one short of the
// slow 400.
INSTANTIATE_TEST_SUITE_P(
    Cases, MayRenderSlowlyTest,
    testing::Values(CostCase{"Empty", "", false},
                    CostCase{"LongOrdinaryTable", repeated(row(10), 20000), false},
                    CostCase{"ManyRowsJustBelowWide", repeated(row(62), 2000), false},
                    CostCase{"OneRowOfThousandsOfCells", row(15000), true},
                    CostCase{"ManyRowsOfAThousand", repeated(row(1000), 15), true},
                    CostCase{"FewerRowsOfAThousand", repeated(row(1000), 14), false},
                    CostCase{"ShortRowsUnderAWideHeader", row(1000) + repeated("x\n", 14), true},
                    CostCase{"FewerShortRowsUnderAWideHeader", row(1000) + repeated("x\n", 13), false},
                    CostCase{"ShortLinesAfterABlankLine", row(1000) + "\n" + repeated("x\n", 100), false},
                    CostCase{"WideRowWithoutLineFeed", "|" + repeated(" a |", 15000), true},
                    CostCase{"ManyFootnoteDefinitions", repeated("[^n]: note\n", 4000), true},
                    CostCase{"FootnoteDefinitionsIndentedUpToThree", repeated("   [^n]: note\n", 4000), true},
                    CostCase{"ManyFootnoteReferencesInText", repeated("a[^n] b\n", 5000), false},
                    CostCase{"FewerFootnoteDefinitions", repeated("[^n]: note\n", 3999), false},
                    CostCase{"ManyFences", repeated("```\nx\n```\n", 200), true},
                    CostCase{"ManyTildeFences", repeated("~~~\nx\n~~~\n", 200), true},
                    CostCase{"FewerFences", repeated("```\nx\n```\n", 199) + "```\n", false},
                    CostCase{"BackticksInsideLines", repeated("a ``` b\n", 1000), false},
                    CostCase{"ImageOpenersThenLinks", repeated("![", 1000) + repeated("[]()", 1000), true},
                    CostCase{"ImageOpenersAndLinksOverLines", repeated("![\n", 1000) + repeated("[a]\n", 1000), true},
                    CostCase{"FewerImageOpeners", repeated("![", 999) + repeated("[]()", 1000), false},
                    CostCase{"ImagesAndLinksInManyParagraphs", repeated("![i](p.png) and [a link](u)\n\n", 20000), false},
                    CostCase{"OpenersAndLinksSplitByABlankLine",
                             repeated("![", 1000) + "\n \t\n" + repeated("[]()", 1000), false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace sorvane::render
