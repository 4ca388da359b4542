/*
 * Tests the replacement of one image's source inside Markdown text, and the helper that finds
 * where a destination sits in an inline image. The first table gives whole documents to
 * replaceImageSource and compares the complete result, so untouched text is checked too. The
 * second gives single images to imageDestinationRange, which answers with a location and length in
 * the text or with nothing.
 */
#include "preview/core/ImageSourceRewrite.h"
#include "preview/core/detail/ImageDestination.h"

#include <gtest/gtest.h>

using namespace sorvane::preview;

namespace {

struct RewriteCase {
    const char* name;
    std::string markdown;
    // Sources match by the name they stand for, with one layer of percent-encoding taken into
    // account. "p/a%281%29.png" therefore finds "p/a(1).png", while "a%2520b.png" does not find
    // "a%20b.png", because that one stands for a name with a space.
    std::string from;
    // Goes into the text exactly as given. Angle brackets and a title around the old destination
    // stay, and an encoded space stays encoded even inside brackets.
    std::string to;
    // Empty means that no image matched. It is not the same as getting the unchanged text back.
    std::optional<std::string> expected;
};

class ImageRewrite : public testing::TestWithParam<RewriteCase> {};

TEST_P(ImageRewrite, ReplacesMatchingInlineImageDestinations) {
    EXPECT_EQ(replaceImageSource(GetParam().markdown, GetParam().from, GetParam().to), GetParam().expected);
}

// Indentation is judged in context: four spaces make code after a blank line, but continue a
// footnote, whose images do change. Line endings of each kind must come through unchanged.
// FootnotePictureAmongTextOnce uses a longer name on purpose: replacing the five characters of
// "1.png" twice at the same place would give "22.pngg", whereas a name of equal length would hide
// the second edit.
INSTANTIATE_TEST_SUITE_P(
    , ImageRewrite,
    testing::Values(
        RewriteCase{"PlainAndAngleBracketsWithTitle",
                    "Before ![a [b] c](Trip-pictures/1.png) middle\n\n![x](<Trip-pictures/1.png> \"Title\") end\n",
                    "Trip-pictures/1.png", "Trip-pictures/cover.png",
                    "Before ![a [b] c](Trip-pictures/cover.png) middle\n\n![x](<Trip-pictures/cover.png> \"Title\") end\n"},
        RewriteCase{"LinksCodeAndReferencesStay",
                    "[link](Trip-pictures/1.png) `![x](Trip-pictures/1.png)` ![ref][r]\n\n"
                    "    ![x](Trip-pictures/1.png)\n\n[r]: Trip-pictures/1.png\n",
                    "Trip-pictures/1.png", "Trip-pictures/2.png", std::nullopt},
        RewriteCase{"NoMatch", "![x](other.png)", "Trip-pictures/1.png", "new.png", std::nullopt},
        RewriteCase{"PercentEncodedDestination", "![shot](My%20Trip-pictures/1%20%28copy%29.png)\n",
                    "My%20Trip-pictures/1%20%28copy%29.png", "My%20Trip-pictures/2.png",
                    "![shot](My%20Trip-pictures/2.png)\n"},
        RewriteCase{"UnencodedDestinationInAngleBrackets", "![shot](<My Trip-pictures/1.png>)",
                    "My%20Trip-pictures/1.png", "My%20Trip-pictures/2.png", "![shot](<My%20Trip-pictures/2.png>)"},
        RewriteCase{"DoublyEncodedNameStaysDistinct", "![a](a%20b.png) ![b](a%2520b.png)", "a%2520b.png", "c.png",
                    "![a](a%20b.png) ![b](c.png)"},
        RewriteCase{"BalancedParenthesesInDestination", "![x](p/a(1).png)", "p/a%281%29.png", "p/b.png", "![x](p/b.png)"},
        RewriteCase{"EscapedBracketInDescription", "![a \\] b](1.png)", "1.png", "2.png", "![a \\] b](2.png)"},
        RewriteCase{"ImageInsideList", "- item\n\n  text ![x](1.png)\n", "1.png", "2.png", "- item\n\n  text ![x](2.png)\n"},
        RewriteCase{"IndentedContinuationLine", "para\n   ![x](1.png)\n", "1.png", "2.png", "para\n   ![x](2.png)\n"},
        RewriteCase{"LoneCRLines", "a\r\rb\r![x](1.png)\r", "1.png", "2.png", "a\r\rb\r![x](2.png)\r"},
        RewriteCase{"CRLFLines", "a\r\n\r\n![x](1.png)\r\n", "1.png", "2.png", "a\r\n\r\n![x](2.png)\r\n"},
        RewriteCase{"SchemeLikeFirstPieceWrittenEitherWay", "![a](Re:Trip-pictures/1.png) ![b](Re%3ATrip-pictures/1.png)",
                    "Re%3ATrip-pictures/1.png", "Re%3ATrip-pictures/2.png",
                    "![a](Re%3ATrip-pictures/2.png) ![b](Re%3ATrip-pictures/2.png)"},
        RewriteCase{"NonASCIIBefore", "图片 ![图](图/1.png)", "%E5%9B%BE/1.png", "%E5%9B%BE/2.png",
                    "图片 ![图](%E5%9B%BE/2.png)"},
        RewriteCase{"ImageInsideImageDescriptionIsLeft", "![outer ![inner](1.png)](o.png)", "1.png", "2.png",
                    std::nullopt},
        // A footnote's text is shown in the notes at the article's end; its
        // pictures are references to the file too.
        RewriteCase{"FootnoteHoldingOnlyAPicture", "Text[^1]\n\n[^1]: ![x](1.png)\n", "1.png", "2.png",
                    "Text[^1]\n\n[^1]: ![x](2.png)\n"},
        RewriteCase{"FootnoteContinuationLines", "A[^n] ![a](1.png)\n\n[^n]: Note\n\n    ![b](<1.png> \"t\")\n\tand ![c](1.png)\n",
                    "1.png", "2.png",
                    "A[^n] ![a](2.png)\n\n[^n]: Note\n\n    ![b](<2.png> \"t\")\n\tand ![c](2.png)\n"},
        RewriteCase{"FootnotePictureAmongTextOnce", "A[^n]\n\n[^n]: See ![x](1.png) here\n", "1.png", "22.png",
                    "A[^n]\n\n[^n]: See ![x](22.png) here\n"},
        RewriteCase{"FootnoteWithCRLFLines", "A[^n]\r\n\r\n[^n]: ![x](1.png)\r\n    ![y](1.png)\r\nB ![z](1.png)\r\n",
                    "1.png", "2.png", "A[^n]\r\n\r\n[^n]: ![x](2.png)\r\n    ![y](2.png)\r\nB ![z](2.png)\r\n"},
        RewriteCase{"FootnoteLinesInFencedCodeStay", "```\n[^n]: ![x](1.png)\n```\n", "1.png", "2.png",
                    std::nullopt}),
    [](const auto& info) { return info.param.name; });

struct DestinationCase {
    const char* name;
    std::string text;
    // An empty string and no value are different answers: "![a]()" has a destination of length
    // zero, while "![a][b]" has none.
    std::optional<std::string> expected;
};

class ImageDestination : public testing::TestWithParam<DestinationCase> {};

TEST_P(ImageDestination, FindsTheDestinationText) {
    const auto& text = GetParam().text;
    auto range = detail::imageDestinationRange(text, {0, text.size()});
    // Has to return here, since reading the missing expected text further down would be undefined.
    if (!GetParam().expected) {
        EXPECT_FALSE(range);
        return;
    }
    ASSERT_TRUE(range);
    // The range covers the raw text between the delimiters. Angle brackets, white space and title
    // lie outside it, and a backslash escape is kept as written.
    EXPECT_EQ(text.substr(range->location, range->length), *GetParam().expected);
}

// In the last case a combining accent follows the exclamation mark, so the bracket does not come
// directly after it and no image starts there.
INSTANTIATE_TEST_SUITE_P(, ImageDestination,
                         testing::Values(DestinationCase{"Plain", "![a](b.png)", "b.png"},
                                         DestinationCase{"LeadingWhitespace", "![a](\n  b.png \"t\")", "b.png"},
                                         DestinationCase{"AngleBrackets", "![a](<b c.png>)", "b c.png"},
                                         DestinationCase{"EscapedClosingAngle", "![a](<b\\>c>)", "b\\>c"},
                                         DestinationCase{"LineBreakInAngleBrackets", "![a](<b\nc>)", std::nullopt},
                                         DestinationCase{"Empty", "![a]()", ""},
                                         DestinationCase{"ReferenceStyle", "![a][b]", std::nullopt},
                                         DestinationCase{"NotAnImage", "[a](b)", std::nullopt},
                                         DestinationCase{"Unterminated", "![a](b", std::nullopt},
                                         DestinationCase{"CombiningMarkAfterBang", "!\u0301[a](b)", std::nullopt}),
                         [](const auto& info) { return info.param.name; });

TEST(ImageDestinationRange, StaysInsideTheGivenRange) {
    const std::string text = "![a](b.png) tail";
    // Seven bytes end at "![a](b.", before the closing parenthesis. The parenthesis exists in the
    // text, but looking beyond the range to find it would be wrong.
    EXPECT_FALSE(detail::imageDestinationRange(text, {0, 7}));
    EXPECT_FALSE(detail::imageDestinationRange(text, {0, 0}));
    // The text has 16 bytes, so a range from 5 with length 100 reaches past its end and must be
    // refused without reading there.
    EXPECT_FALSE(detail::imageDestinationRange(text, {5, 100}));
}

}  // namespace
