/*
 * Checks the small helpers that the Markdown to HTML steps share: string literals for scripts,
 * placeholders, patterns for code, line counting and source positions. Most stand alone, but
 * parserLineStartOffsets supplies the table that sourceByteOffset reads, and fencedCodeMatches is
 * held to the results of fencedCodePattern.
 */
#include "render/MarkdownHTMLUtils.h"

#include <gtest/gtest.h>

#include <random>

#include <string>
#include <vector>

namespace sorvane::render::MarkdownHTML {
namespace {

struct LiteralCase {
    const char* name;
    std::string text;
    std::string expected;
};

class JsonStringLiteralTest : public testing::TestWithParam<LiteralCase> {};

TEST_P(JsonStringLiteralTest, EscapesLikeTheJsonWriter)
{
    EXPECT_EQ(render::jsonStringLiteral(GetParam().text), GetParam().expected);
}

// The slash of "</script>" is escaped because an HTML parser would otherwise end the script
// element there, even inside a string. The explicit length 6 covers the six control characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonStringLiteralTest,
    testing::Values(LiteralCase{"Empty", "", "\"\""},
                    LiteralCase{"QuoteBackslashLineFeedScript", "a\"b\\c\nd</script>",
                                "\"a\\\"b\\\\c\\nd<\\/script>\""},
                    LiteralCase{"ControlCharacters", std::string("\t\r\b\f\x01\x1f", 6), "\"\\t\\r\\b\\f\\u0001\\u001f\""},
                    LiteralCase{"NonASCIIStaysAsIs", "日本 \u2028 é", "\"日本 \u2028 é\""},
                    LiteralCase{"InvalidUTF8BecomesReplacement", "a\xff", "\"a\uFFFD\""}),
    [](const auto& info) { return info.param.name; });

struct RestoreCase {
    const char* name;
    std::string text;
    std::string expected;
};

class RestorePlaceholdersTest : public testing::TestWithParam<RestoreCase> {};

TEST_P(RestorePlaceholdersTest, ReplacesOnlyTokensThatNameAnEntry)
{
    // Two entries make 0 and 1 the only valid indexes.
    const std::vector<std::string> replacements{"<zero>", "<one>"};
    EXPECT_EQ(restorePlaceholders(GetParam().text, "VelmoraFootnoteRef", "Token", replacements), GetParam().expected);
}

// The huge index has more digits than any integer type here can hold, and it must neither wrap
// round to a valid index nor throw. In PrefixThenToken the first prefix has no digits after it, so
// the search must go on close enough behind it to find the second one.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestorePlaceholdersTest,
    testing::Values(RestoreCase{"SecondReplacement", "a VelmoraFootnoteRef1Token b", "a <one> b"},
                    RestoreCase{"OutOfRangeStays", "VelmoraFootnoteRef2Token", "VelmoraFootnoteRef2Token"},
                    RestoreCase{"NoDigitsStays", "VelmoraFootnoteRefToken", "VelmoraFootnoteRefToken"},
                    RestoreCase{"MissingSuffixStays", "VelmoraFootnoteRef1Tok", "VelmoraFootnoteRef1Tok"},
                    RestoreCase{"HugeIndexStays", "VelmoraFootnoteRef99999999999999999999999Token",
                                "VelmoraFootnoteRef99999999999999999999999Token"},
                    RestoreCase{"NonASCIIDigitsStay", "VelmoraFootnoteRef\u0661Token", "VelmoraFootnoteRef\u0661Token"},
                    RestoreCase{"Adjacent", "VelmoraFootnoteRef0TokenVelmoraFootnoteRef1Token", "<zero><one>"},
                    RestoreCase{"PrefixThenToken", "VelmoraFootnoteRefVelmoraFootnoteRef0Token",
                                "VelmoraFootnoteRef<zero>"}),
    [](const auto& info) { return info.param.name; });

TEST(RestorePlaceholdersTest, EmptyReplacementsLeaveTextAlone)
{
    EXPECT_EQ(restorePlaceholders("VelmoraX0Token", "VelmoraX", "Token", {}), "VelmoraX0Token");
}

struct PatternCase {
    const char* name;
    std::string text;
    std::vector<std::string> matches;  // group 0 of each match
};

class CodePatternTest : public testing::TestWithParam<PatternCase> {};

std::vector<std::string> allMatchTexts(const platform::RegularExpression& pattern, const std::string& text)
{
    std::vector<std::string> out;
    for (const auto& match : pattern.allMatches(text)) out.emplace_back(match.text(text));
    return out;
}

TEST_P(CodePatternTest, FindsCodeRegions)
{
    const PatternCase& c = GetParam();
    // The case name chooses the pattern: names that begin with "Fence" use the fenced one, all
    // others the inline one. A new fence case needs that prefix.
    const bool fenced = std::string(c.name).rfind("Fence", 0) == 0;
    EXPECT_EQ(allMatchTexts(fenced ? fencedCodePattern() : inlineCodePattern(), c.text), c.matches);
}

// A run of backticks is closed only by a run that fits it: the line of three does not end the
// fence of four, and the single backtick does not end the span of two. With CRLF the match stops
// before the final "\r".
INSTANTIATE_TEST_SUITE_P(
    Cases, CodePatternTest,
    testing::Values(
        PatternCase{"FenceOfFourClosedOnlyByFour", "````\na\n```\nb\n````\nafter", {"````\na\n```\nb\n````"}},
        PatternCase{"FenceWithInfoString", "```py x\ncode\n```", {"```py x\ncode\n```"}},
        PatternCase{"FenceIndentedIsNotSeen", " ```\ncode\n```", {}},
        PatternCase{"FenceCRLF", "```\r\ncode\r\n```\r\nafter", {"```\r\ncode\r\n```"}},
        PatternCase{"SpanOfTwoEndsAtTwo", "a ``x ` y`` b", {"``x ` y``"}},
        PatternCase{"SpanDoesNotCrossLines", "`a\nb`", {}},
        PatternCase{"TwoSpans", "`a` and `b`", {"`a`", "`b`"}}),
    [](const auto& info) { return info.param.name; });

// The scan must find exactly what the pattern finds.
TEST(FencedCodeMatchesTest, AgreesWithThePattern)
{
    // The line feed is listed twice, so it makes up 2 of 15 pieces and fences more often start a
    // line. U+2028, U+0085, \f and \v are there because regex engines may take them for line ends,
    // and the scan has to agree with the pattern on each.
    const std::vector<std::string> alphabet{"```", "````", "`", "\n", "\n", "\r\n", "\r", " ", "\t", "a", "\u2028", "\f", "\u0085", "\v", "``"};
    std::mt19937 random(3);
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 40);
        for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
        ASSERT_EQ(fencedCodeMatches(text), fencedCodePattern().allMatches(text)) << testing::PrintToString(text);
    }
}

TEST(LineBreaksTest, CountsLikeTheParser)
{
    EXPECT_EQ(countLineBreaks("a\nb\r\nc\rd"), 3u);
    EXPECT_EQ(countLineBreaks("\r\n\r\n"), 2u);
    EXPECT_EQ(countLineBreaks("a\u2028b"), 0u);
    // CRLF is one break and a lone CR is one too, so lines start at 0, 3, 5 and 7. The last start
    // equals the text's length: a final break opens an empty line.
    EXPECT_EQ(parserLineStartOffsets("a\r\nb\rc\n"), (std::vector<std::size_t>{0, 3, 5, 7}));
}

// Unlike the counting above, a CR does not split here and stays in its piece. There is one piece
// more than there are line feeds, so empty text gives one empty piece.
TEST(LineBreaksTest, SplitsAtLineFeedsOnly)
{
    using Lines = std::vector<std::string_view>;
    EXPECT_EQ(splitAtLineFeeds(""), Lines{""});
    EXPECT_EQ(splitAtLineFeeds("a\nb"), (Lines{"a", "b"}));
    EXPECT_EQ(splitAtLineFeeds("a\n"), (Lines{"a", ""}));
    EXPECT_EQ(splitAtLineFeeds("a\r\nb\rc"), (Lines{"a\r", "b\rc"}));
}

TEST(SourceByteOffsetTest, MapsParserPositions)
{
    const std::string text = "ab\ncd";
    const auto starts = parserLineStartOffsets(text);
    EXPECT_EQ(sourceByteOffset(2, 2, starts, text.size()), 4u);
    EXPECT_EQ(sourceByteOffset(2, 3, starts, text.size()), 5u);  // just past the end
    EXPECT_EQ(sourceByteOffset(2, 4, starts, text.size()), std::nullopt);
    EXPECT_EQ(sourceByteOffset(3, 1, starts, text.size()), std::nullopt);
    EXPECT_EQ(sourceByteOffset(1, 0, starts, text.size()), std::nullopt);
}

// An index follows the prefix directly, so a digit at the end of the nonce would be read as part
// of it: "1" before index 0 would look like 10.
TEST(PlaceholderNonceTest, IsLettersOnly)
{
    const std::string& nonce = placeholderNonce();
    ASSERT_FALSE(nonce.empty());
    for (const char c : nonce) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) << nonce;
    EXPECT_EQ(placeholderPrefix("VelmoraMathBlock"), "VelmoraMathBlock" + nonce);
}

}  // namespace
}  // namespace sorvane::render::MarkdownHTML
