/*
 * Checks the scanner nextWikiMatch against the regular expression it must agree with. Two helpers
 * collect the matches of a text, one by scanning and one through RegularExpression, and both
 * return WikiMatch values that compare directly. A table fixes the offsets for chosen texts, then
 * a randomised test compares the helpers with each other.
 */
#include "workspace/library/discovery/detail/WikiMatch.h"

#include "platform/text/RegularExpression.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace sorvane::workspace::detail {

// Stands in the namespace of WikiMatch, outside the unnamed one, so that GoogleTest finds it by
// argument-dependent lookup and prints offsets on a failure.
void PrintTo(const WikiMatch& m, std::ostream* out)
{
    *out << "[" << m.begin << ", " << m.end << ") inner [" << m.innerBegin << ", " << m.innerEnd << ")";
}

namespace {

std::vector<WikiMatch> scannedMatches(std::string_view text)
{
    std::vector<WikiMatch> out;
    // Each search resumes at the end of the last match, so in [[a]][[b|c]] the second one starts
    // at 5.
    for (auto match = nextWikiMatch(text, 0); match; match = nextWikiMatch(text, match->end)) out.push_back(*match);
    return out;
}

// What the ICU engine finds for the expression the scanner stands for.
std::vector<WikiMatch> regexMatches(std::string_view text)
{
    static const platform::RegularExpression pattern(R"((?<!!)\[\[([^\[\]\n]+)\]\])");
    std::vector<WikiMatch> out;
    for (const auto& match : pattern.allMatches(text)) {
        out.push_back({match.range(0).begin, match.range(0).end, match.range(1).begin, match.range(1).end});
    }
    return out;
}

struct MatchCase {
    const char* name;
    std::string text;
    std::vector<WikiMatch> expected;
};

void PrintTo(const MatchCase& c, std::ostream* out) { *out << c.name; }

class WikiMatchTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(WikiMatchTest, FindsTheMatches)
{
    EXPECT_EQ(scannedMatches(GetParam().text), GetParam().expected);
    EXPECT_EQ(regexMatches(GetParam().text), GetParam().expected);
}

// Offsets count UTF-8 bytes and ends are exclusive. In the NonAscii row 中 takes 3 bytes, so the
// match starts at 3 and its inner text at 5; the 6 bytes of 笔记 put the inner end at 11 and the
// match end at 13.
const std::vector<MatchCase> kMatchCases = {
    {"Plain", "see [[Plan]] now", {{4, 12, 6, 10}}},
    {"TwoOnALine", "[[a]][[b|c]]", {{0, 5, 2, 3}, {5, 12, 7, 10}}},
    {"AfterBang", "![[a]] [[b]]", {{7, 12, 9, 10}}},
    {"ThirdBracketStartsIt", "[[[a]]]", {{1, 6, 3, 4}}},
    {"BangThenThreeBrackets", "![[[a]]", {{2, 7, 4, 5}}},
    {"EmptyTarget", "[[]] [[ ]]", {{5, 10, 7, 8}}},
    {"LineFeedBreaksIt", "[[a\nb]] [[c\r]]", {{8, 14, 10, 12}}},
    {"OneClosingBracket", "[[a] b]]", {}},
    {"Unclosed", "[[a", {}},
    {"AtTheEnd", "x[[a]]", {{1, 6, 3, 4}}},
    {"NonAscii", "中[[笔记]]!", {{3, 13, 5, 11}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, WikiMatchTest, ::testing::ValuesIn(kMatchCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WikiMatchMixTest, RandomTextsMatchLikeTheRegularExpression)
{
    const std::vector<std::string> pieces = {"[", "[[", "]", "]]", "!", "\n", "\r", "a", "中", "|", "\\", " "};
    // The fixed seed yields the same texts on each run, so a failure can be repeated.
    std::mt19937 random(11);
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const std::size_t length = 1 + random() % 16;
        for (std::size_t i = 0; i < length; ++i) text += pieces[random() % pieces.size()];
        ASSERT_EQ(scannedMatches(text), regexMatches(text)) << text;
    }
}

}  // namespace
}  // namespace sorvane::workspace::detail
