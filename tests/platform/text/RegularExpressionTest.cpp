/*
 * Compiles patterns, runs them over short UTF-8 subjects and checks the ranges, captured texts and
 * replacements that come back. Ranges count bytes and can be converted to UTF-16 units, so some
 * subjects hold multibyte characters that make the two counts differ. Replacement is tried with a
 * dollar template, through the table behind ReplaceAllTest, and with a callback. The last test
 * shares one const pattern between threads, so matching must not leave unguarded state in the
 * pattern.
 */
#include "platform/text/RegularExpression.h"

#include <gtest/gtest.h>

#include <thread>

namespace sorvane::platform {
namespace {

TEST(RegularExpressionTest, InvalidPatternGivesNothing)
{
    EXPECT_FALSE(RegularExpression::compile("(unclosed").has_value());
    EXPECT_TRUE(RegularExpression::compile("(?<=a)b").has_value());
}

TEST(RegularExpressionTest, ReportsByteAndUtf16RangesOfGroups)
{
    const RegularExpression re("(\\p{L}+)-(\\d+)?");
    // The emoji takes 4 bytes but 2 UTF-16 units, and a space follows, so the first match begins
    // at byte 5 and unit 3. Its 7 characters then end at unit 10.
    const std::string text = "\xF0\x9F\x98\x80 caf\xC3\xA9-12 x-";
    const auto all = re.allMatches(text);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].text(text, 1), "caf\xC3\xA9");
    EXPECT_EQ(all[0].text(text, 2), "12");
    EXPECT_EQ(all[0].range().begin, 5u);
    EXPECT_EQ(all[0].utf16Range(text), (std::pair<std::size_t, std::size_t>{3, 10}));
    EXPECT_EQ(all[1].text(text, 1), "x");
    // The optional digits are missing after "x-": the group reports not found, and its text is
    // empty instead of an error.
    EXPECT_FALSE(all[1].range(2).found);
    EXPECT_EQ(all[1].text(text, 2), "");
}

TEST(RegularExpressionTest, SearchFromOffsetSeesLookBehindContext)
{
    const RegularExpression re("(?<!`)`(?!`)");
    const std::string text = "``a`";
    // The backtick at byte 1 is refused because the look-behind still sees the one at byte 0.
    // Searching a copy cut at the offset would wrongly match there.
    const auto fromOne = re.firstMatch(text, 1);
    ASSERT_TRUE(fromOne.has_value());
    EXPECT_EQ(fromOne->range().begin, 3u);
    const RegularExpression word("\\w+");
    const std::string wide = "\xE4\xB8\xAD ab";
    // UTF-16 offset 1 is byte 3 here, just past the three-byte character.
    const auto m = word.firstMatchFromUtf16(wide, 1);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->text(wide), "ab");
}

TEST(RegularExpressionTest, OptionsChangeMeaning)
{
    EXPECT_TRUE(RegularExpression("^b", RegularExpression::Multiline).search("a\nb"));
    EXPECT_FALSE(RegularExpression("^b").search("a\nb"));
    EXPECT_TRUE(RegularExpression("ABC", RegularExpression::CaseInsensitive).search("xabc"));
    EXPECT_TRUE(RegularExpression("a.b", RegularExpression::DotMatchesAll).search("a\nb"));
    EXPECT_TRUE(RegularExpression("\\d+").matchesWhole("123"));
    EXPECT_FALSE(RegularExpression("\\d+").matchesWhole("123a"));
}

struct ReplaceCase {
    const char* name;
    const char* pattern;
    const char* subject;
    const char* replacement;
    const char* expected;
};

class ReplaceAllTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceAllTest, ExpandsTemplates)
{
    const auto& c = GetParam();
    EXPECT_EQ(RegularExpression(c.pattern).replaceAll(c.subject, c.replacement), c.expected);
}

// With one group, "$10" reads as group 1 and then a literal 0. The empty pattern matches before,
// between and after the two letters of "ab", which gives three dashes.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceAllTest,
    ::testing::Values(ReplaceCase{"groups", "(\\w)(\\d)", "a1 b2", "$2$1", "1a 2b"},
                      ReplaceCase{"whole_match", "o", "foo", "[$0]", "f[o][o]"},
                      ReplaceCase{"escaped_dollar", "x", "x", "\\$1", "$1"},
                      ReplaceCase{"digits_beyond_groups", "(a)", "a", "$10", "a0"},
                      ReplaceCase{"named", "(?<word>b+)", "abbc", "<${word}>", "a<bb>c"},
                      ReplaceCase{"absent_group_is_empty", "a(x)?", "ab", "[$1]", "[]b"},
                      ReplaceCase{"empty_matches", "", "ab", "-", "-a-b-"},
                      ReplaceCase{"multibyte_subject", "\xC3\xA9", "\xC3\xA9t\xC3\xA9", "e", "ete"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RegularExpressionTest, ReplaceWithCallbackAndStopEarly)
{
    const RegularExpression re("\\d+");
    EXPECT_EQ(re.replaceAll("a1b22", [](const RegexMatch& m) { return std::to_string(m.range().length()); }),
              "a1b2");
    int seen = 0;
    // The callback's result says whether to go on: true after the first match, false after the
    // second, so "3" is never visited.
    re.forEachMatch("1 2 3", [&](const RegexMatch&) { return ++seen < 2; });
    EXPECT_EQ(seen, 2);
}

TEST(RegularExpressionTest, OnePatternServesManyThreads)
{
    const RegularExpression re("(\\w+)@(\\w+)");
    const std::string text = "mail a@b, c@d and e@f";
    std::vector<std::thread> threads;
    // Worker threads count failures here, and the total is read after the joins.
    std::atomic<int> failures{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                if (re.replaceAll(text, "$2") != "mail b, d and f") ++failures;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace sorvane::platform
