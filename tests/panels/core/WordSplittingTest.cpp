/*
 * Runs splitOnWhitespace over a table of texts and compares the words it returns, from plain
 * spaces to Unicode separators, joined emoji and broken UTF-8.
 */
#include "panels/core/WordSplitting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SplitCase {
    const char* name;
    std::string text;
    std::vector<std::string> words;
};

// Splitting goes by whole characters, not code points: a space with a combining accent is one
// white-space character, so the accent vanishes with it. A zero-width space does not separate. In
// the last case the space after \xff also ends the hex escape, which would otherwise swallow the
// b.
const SplitCase kCases[] = {
    {"Empty", "", {}},
    {"OnlySpaces", " \t\n ", {}},
    {"LeadingTrailingAndRepeatedSpace", "  one  two\t\tthree \n", {"one", "two", "three"}},
    {"MarkupCountsAsWords", "# Title", {"#", "Title"}},
    {"NoBreakSpaceSeparates", "a\u00A0b", {"a", "b"}},
    {"IdeographicSpaceSeparates", "東京\u3000大阪", {"東京", "大阪"}},
    {"LineSeparatorsSeparate", "a\u2028b\u2029c\u0085d", {"a", "b", "c", "d"}},
    {"NarrowAndMathematicalSpaces", "a\u202Fb\u205Fc\u2009d", {"a", "b", "c", "d"}},
    {"ZeroWidthSpaceIsNoWhiteSpace", "a\u200Bb", {"a\u200Bb"}},
    {"CarriageReturnLineFeed", "a\r\nb", {"a", "b"}},
    {"CombiningMarkStaysWithItsLetter", "e\u0301 x", {"e\u0301", "x"}},
    {"SpaceWithCombiningMarkIsOneWhiteSpaceCharacter", "a \u0301b", {"a", "b"}},
    {"EmojiSequence", "hi 👩‍👩‍👧!", {"hi", "👩‍👩‍👧!"}},
    {"InvalidBytesAreWordCharacters", std::string("a\xff b", 4), {std::string("a\xff", 2), "b"}},
};

class SplitOnWhitespace : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitOnWhitespace, GivesTheRunsOfNonWhiteSpace)
{
    std::vector<std::string> words;
    // Each word is copied into a string of its own, so the result can be compared with the table.
    for (auto word : sorvane::panels::splitOnWhitespace(GetParam().text)) words.emplace_back(word);
    EXPECT_EQ(words, GetParam().words);
}

INSTANTIATE_TEST_SUITE_P(Texts, SplitOnWhitespace, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
