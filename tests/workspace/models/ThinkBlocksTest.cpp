/*
 * Feeds fixed strings to strippingThinkBlocks and compares the whole result, so removed blocks and
 * trimmed ends are checked together. One parameterized body serves all rows of the table, and a
 * row's first field becomes the name of its test. gtest needs those names to be unique and free of
 * spaces and punctuation.
 */
#include "workspace/models/ThinkBlocks.h"

#include <gtest/gtest.h>

namespace sorvane::workspace {
namespace {

struct ThinkCase {
    const char* name;
    const char* input;
    const char* expected;
};

class ThinkBlocksTest : public ::testing::TestWithParam<ThinkCase> {};

TEST_P(ThinkBlocksTest, strips) { EXPECT_EQ(strippingThinkBlocks(GetParam().input), GetParam().expected); }

// In twoBlocksThreePieces a block has to end at its nearest closing tag: running on to the last
// one would give "AC" instead of "ABC".
INSTANTIATE_TEST_SUITE_P(
    Cases, ThinkBlocksTest,
    ::testing::Values(ThinkCase{"blockThenAnswer", "<think>reasoning\nmore</think>\n\nThe answer.", "The answer."},
                      ThinkCase{"unterminatedAfterAnswer", "The answer. <think>never closed", "The answer."},
                      ThinkCase{"twoBlocksThreePieces", "A<think>x</think>B<think>y</think>C", "ABC"},
                      ThinkCase{"closingWithoutOpening", "text</think> tail", "text</think> tail"},
                      ThinkCase{"onlyABlock", "  <think>all of it</think>  ", ""},
                      ThinkCase{"closingBeforeOpening", "</think>a<think>b</think>c", "</think>ac"},
                      ThinkCase{"innerSpaceKept", "<think></think> one  two \n", "one  two"},
                      ThinkCase{"noBlocks", "\n plain \t", "plain"},
                      // White space beyond ASCII counts too: full-width and no-break spaces.
                      ThinkCase{"ideographicIndent", "<think></think>\n\n\u3000\u3000一句话。\u3000", "一句话。"},
                      ThinkCase{"onlyUnicodeSpaces", "<think>x</think>\u00a0\u3000\u2028", ""},
                      ThinkCase{"unicodeSpaceInsideKept", "\u00a0a\u3000b\u00a0", "a\u3000b"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace sorvane::workspace
