/*
 * Feeds the renderer input that is malformed, extremely nested or repetitive, and checks that it
 * still finishes with sensible HTML. Most cases go through test::formatMarkdown and search the
 * output for a marker that only survives if the content did. The last two groups check the line
 * and column arithmetic that ties source positions to bytes, where CR, LF and multi-byte
 * characters matter.
 */
#include "RenderTestSupport.h"

#include "platform/text/Utf8.h"
#include "render/EscapingHTMLFormatter.h"
#include "render/MarkdownHTMLUtils.h"
#include "render/SourceIndex.h"

#include <gtest/gtest.h>

namespace sorvane::render {
namespace {

struct BadInputCase {
    const char* name;
    std::string bytes;
};

class InvalidUtf8Test : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(InvalidUtf8Test, RendersWithReplacementCharacters)
{
    const std::string clean = platform::sanitizeUtf8(GetParam().bytes);
    const std::string html = test::formatMarkdown(clean, {.detectsBareURLs = true});
    EXPECT_TRUE(platform::isValidUtf8(html));
    // These three bytes are U+FFFD in UTF-8. Finding them shows that the bad bytes were replaced
    // and not silently dropped, which the validity check alone would accept.
    EXPECT_NE(html.find("\xEF\xBF\xBD"), std::string::npos) << html;
    // The raw bytes must not crash the formatter either.
    test::formatMarkdown(GetParam().bytes, {.detectsBareURLs = true});
}

// The bad bytes sit in different constructs, since text, cells, fence info and bare URLs are
// written in different ways. The last case ends after three bytes of a four-byte sequence, so a
// decoder that trusts the lead byte would read past the end.
INSTANTIATE_TEST_SUITE_P(
    Cases, InvalidUtf8Test,
    ::testing::Values(BadInputCase{"paragraph", "caf\xE9 au lait"},
                      BadInputCase{"table_cell", "| a\xFF |\n|---|\n| \xC0\xAF |\n"},
                      BadInputCase{"list_line", "- a\n        - \xED\xA0\x80 b\n"},
                      BadInputCase{"code_fence_info", "```\xF5x\ncode\n```\n"},
                      BadInputCase{"bare_url", "https://e.com/\xE4\xB8"},
                      BadInputCase{"truncated_at_end", "# title \xF0\x9F\x98"}),
    [](const auto& info) { return std::string(info.param.name); });

struct NestingCase {
    const char* name;
    std::string markdown;
};

class DeepNestingTest : public ::testing::TestWithParam<NestingCase> {};

// A stack overflow would kill the whole test program, so reaching the check is most of the test.
// The word "deep" sits at the innermost level and must not be lost.
TEST_P(DeepNestingTest, NeverExhaustsTheStack)
{
    const std::string html = test::formatMarkdown(GetParam().markdown);
    EXPECT_NE(html.find("deep"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, DeepNestingTest,
                         ::testing::Values(NestingCase{"quotes", std::string(20000, '>') + " deep"},
                                           NestingCase{"lists", [] {
                                               std::string s;
                                               // Item i is indented by 2i spaces, which is where
                                               // the content of item i - 1 starts, so each item
                                               // nests in the one before. The 6000 spaces before
                                               // "deep" match the content column of the last item,
                                               // 2 × 2999 + 2.
                                               for (int i = 0; i < 3000; ++i) s += std::string(i * 2, ' ') + "- a\n";
                                               return s + std::string(6000, ' ') + "deep";
                                           }()},
                                           NestingCase{"emphasis", std::string(5000, '*') + "deep" + std::string(5000, '*')},
                                           NestingCase{"links", [] {
                                               std::string s;
                                               for (int i = 0; i < 5000; ++i) s += "[";
                                               s += "deep";
                                               for (int i = 0; i < 5000; ++i) s += "](u)";
                                               return s;
                                           }()}),
                         [](const auto& info) { return std::string(info.param.name); });

std::string repeated(std::string_view unit, int times)
{
    std::string s;
    for (int i = 0; i < times; ++i) s += unit;
    return s;
}

struct CaretRunCase {
    const char* name;
    std::string markdown;
    std::size_t spans;
};

class CaretRunTest : public ::testing::TestWithParam<CaretRunCase> {};

// Long runs of "^[" that never close must not make each of them scan the rest
// of the paragraph, nor a run of spans in one text copy the rest once per span.
TEST_P(CaretRunTest, FinishesWithTheSpansThatClose)
{
    const std::string html = test::formatMarkdown(GetParam().markdown);
    std::size_t spans = 0;
    // The search resumes one byte past the last hit, so no span is counted twice.
    for (std::size_t at = html.find("<span data-attributes="); at != std::string::npos;
         at = html.find("<span data-attributes=", at + 1)) {
        ++spans;
    }
    EXPECT_EQ(spans, GetParam().spans);
}

// Many openers precede one closing span in the first two cases, and only that span counts. The
// third ends in the same text but expects none. The last case has 20000 spans that all close, so
// there the cost of writing them is what is tried.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaretRunTest,
    ::testing::Values(CaretRunCase{"before_code_spans", repeated("^[`a` ", 20000) + "^[end](k: v)", 1},
                      CaretRunCase{"before_emphasis", repeated("^[*a* ", 20000) + "^[end](k: v)", 1},
                      CaretRunCase{"before_link_openers", repeated("^[a](", 20000) + "^[end](k: v)", 0},
                      CaretRunCase{"closed_by_link_openers", repeated("^[`c`", 10000) + repeated("](", 10000), 0},
                      CaretRunCase{"spans_in_one_text", repeated("^[a](k v) ", 20000), 20000}),
    [](const auto& info) { return std::string(info.param.name); });

struct IndexCase {
    const char* name;
    int line;
    int column;
    std::optional<std::size_t> expected;
};

class SourceIndexTest : public ::testing::TestWithParam<IndexCase> {};

// The literal is split after \xA9 because the following "e" is a hex digit and would be read into
// the escape. The text is 10 bytes long, with lines starting at offsets 0, 4 and 10.
TEST_P(SourceIndexTest, MapsPositions)
{
    // "a", CR LF, "é", combining acute on "e", end.
    const std::string text = "ab\r\n\xC3\xA9" "e\xCC\x81\n";
    EXPECT_EQ(sourceIndex(GetParam().line, GetParam().column, text, MarkdownHTML::parserLineStartOffsets(text)),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SourceIndexTest,
                         ::testing::Values(IndexCase{"line_zero", 0, 1, std::nullopt},
                                           IndexCase{"line_beyond", 4, 1, std::nullopt},
                                           IndexCase{"column_zero", 1, 0, std::nullopt},
                                           IndexCase{"start", 1, 1, 0}, IndexCase{"inside_two_byte", 2, 2, std::nullopt},
                                           IndexCase{"between_cr_and_lf", 1, 4, std::nullopt},
                                           IndexCase{"before_combining_mark", 2, 4, std::nullopt},
                                           IndexCase{"after_cluster", 2, 6, 9}, IndexCase{"end_of_text", 3, 1, 10},
                                           IndexCase{"beyond_text", 3, 2, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvane::render

namespace sorvane::render {
namespace {

// Source positions count the parser's lines, so the line arrays must too.
TEST(LineBreaksTest, CarriageReturnsCountAsTheParserCounts)
{
    // A lone CR ends a line just as LF and CR LF do. The CR stays in the line it ends, while the
    // LF is dropped.
    EXPECT_EQ(splitSourceLines("a\r\nb\rc\nd"), (std::vector<std::string_view>{"a\r", "b\r", "c", "d"}));
    const std::string html = test::formatMarkdown("a\r\rb\r");
    EXPECT_NE(html.find("aria-hidden=\"true\"></div>\n<p data-source-line=\"3\""), std::string::npos) << html;
}

}  // namespace
}  // namespace sorvane::render
