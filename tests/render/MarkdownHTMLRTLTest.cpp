/*
 * Checks how right-to-left text is noticed and marked. containsRightToLeftText is a rough test on
 * the Markdown source, and addRightToLeftDirection then looks at the finished HTML and adds
 * dir="rtl" to blocks whose first letter is right-to-left. firstDirectionalCharacter finds that
 * kind of first letter in plain text and is compared with a slower reference built on full
 * grapheme boundaries.
 */
#include "render/MarkdownHTMLRTL.h"

#include "platform/text/Graphemes.h"
#include "platform/text/Utf8.h"

#include <unicode/uchar.h>

#include <gtest/gtest.h>

namespace sorvane::render {
namespace {

struct GateCase {
    const char* name;
    std::string markdown;
    bool expected;
};

class RightToLeftGateTest : public testing::TestWithParam<GateCase> {};

TEST_P(RightToLeftGateTest, Decides)
{
    EXPECT_EQ(containsRightToLeftText(GetParam().markdown), GetParam().expected);
}

// The gate may say yes too often but must not miss right-to-left text. A byte order mark passes
// it, and so does a numeric reference, which the parser may turn into a Hebrew letter. A lone & or
// # is not enough.
INSTANTIATE_TEST_SUITE_P(Cases, RightToLeftGateTest,
                         testing::Values(GateCase{"Empty", "", false}, GateCase{"Latin", "# Hello & more #", false},
                                         GateCase{"Hebrew", "abc שלום", true}, GateCase{"Arabic", "مرحبا", true},
                                         GateCase{"NumericReference", "x &#1488;", true},
                                         GateCase{"ByteOrderMarkIsInLastRange", "\uFEFFabc", true},
                                         GateCase{"CJKIsNot", "中文", false}),
                         [](const auto& info) { return info.param.name; });

struct DirectionCase {
    const char* name;
    std::string html;
    std::string expected;
};

class AddRightToLeftDirectionTest : public testing::TestWithParam<DirectionCase> {};

TEST_P(AddRightToLeftDirectionTest, MarksBlocksThatStartRightToLeft)
{
    EXPECT_EQ(MarkdownHTML::addRightToLeftDirection(GetParam().html), GetParam().expected);
}

// Digits, spaces and inner tags are passed over until the first letter, which decides alone: in
// "(hello שלום)" that is the Latin h, so nothing is added. In LookAheadStopsAt300Units the Hebrew
// letter comes after 300 digits, just out of reach.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddRightToLeftDirectionTest,
    testing::Values(
        DirectionCase{"DigitsSkipped", "<p data-source-line=\"1\">123 שלום</p>",
                      "<p data-source-line=\"1\" dir=\"rtl\">123 שלום</p>"},
        DirectionCase{"LatinAfterParenthesis", "<p>(hello שלום)</p>", "<p>(hello שלום)</p>"},
        DirectionCase{"LinkWithArabicTextInListItem", "<li><a href=\"x\">مرحبا</a></li>",
                      "<li dir=\"rtl\"><a href=\"x\">مرحبا</a></li>"},
        DirectionCase{"ExplicitDirAnyCaseKept", "<h2 DIR=\"ltr\">שלום</h2>", "<h2 DIR=\"ltr\">שלום</h2>"},
        DirectionCase{"BlockquoteAndItsParagraph", "<blockquote>\n<p>שלום</p>\n</blockquote>",
                      "<blockquote dir=\"rtl\">\n<p dir=\"rtl\">שלום</p>\n</blockquote>"},
        DirectionCase{"ByteOrderMarkIsNoLetter", "<p>\uFEFF</p>", "<p>\uFEFF</p>"},
        DirectionCase{"UpperCaseTagKeepsItsSpelling", "<P>שלום</P>", "<P dir=\"rtl\">שלום</P>"},
        DirectionCase{"PreIsNoCandidate", "<pre>שלום</pre>", "<pre>שלום</pre>"},
        DirectionCase{"LookAheadStopsAt300Units", "<p>" + std::string(300, '1') + "שלום</p>",
                      "<p>" + std::string(300, '1') + "שלום</p>"},
        DirectionCase{"ReferencesAreNotDecoded", "<p>&#1488;</p>", "<p>&#1488;</p>"}),
    [](const auto& info) { return info.param.name; });

// The first letter or mark that begins a grapheme cluster, found with the
// full cluster rules.
std::string_view referenceFirstDirectional(std::string_view text)
{
    const std::vector<std::size_t> bounds = platform::graphemeBoundaries(text);
    // Two neighbouring bounds enclose one cluster, so the loop stops one short of the last bound.
    // For empty text it does not run at all.
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        std::size_t offset = bounds[i];
        const char32_t scalar = platform::decodeUtf8(text, offset);
        if (U_GET_GC_MASK(static_cast<UChar32>(scalar)) & (U_GC_L_MASK | U_GC_M_MASK)) {
            return text.substr(bounds[i], bounds[i + 1] - bounds[i]);
        }
    }
    return {};
}

class FirstDirectionalCharacterTest : public testing::TestWithParam<std::string> {};

TEST_P(FirstDirectionalCharacterTest, AgreesWithClusterBoundaries)
{
    // Both results are views into the parameter, which lives for the whole test.
    EXPECT_EQ(firstDirectionalCharacter(GetParam()), referenceFirstDirectional(GetParam()));
}

// A mark cannot join a line break or control character, so after "\r\n" or \x01 it begins its own
// cluster and is the answer. U+0600 is no letter but takes the next letter into its cluster, so
// that case gives "x".
INSTANTIATE_TEST_SUITE_P(Cases, FirstDirectionalCharacterTest,
                         testing::Values("", "123 ", "12 abc", "1\u0301\u05D0", "\u0301\u05D0", "\u0600\u05D0 x",
                                         "\r\n\u0301x", " \u05D0\u05B8\u05D1", "\U0001F469\u200D\U0001F4BB a",
                                         "\u1100\u1161\u11A8 b", "(\u0645\u0631)", "\u0E01\u0E33", "\x01\u0301"));

}  // namespace
}  // namespace sorvane::render
