/*
 * Checks the JavaScript string literal made from a text in three ways: its exact spelling, what a
 * real engine reads back from it, and that it holds no "<". All three run over the same table; the
 * engine check pipes the literal to node through runProgram.
 */
#include "editor/core/JavaScriptStringLiteral.h"

#include "ExternalProgram.h"

#include <gtest/gtest.h>

namespace {

using sorvane::editor::javaScriptStringLiteral;

// The text read back has a field of its own because invalid UTF-8 does not survive: each bad byte
// in the table returns as U+FFFD.
struct LiteralCase {
    const char* name;
    std::string text;
    std::string literal;
    std::string evaluatesTo;  // what a script engine reads back
};

// Texts with control, NUL or invalid bytes are given with their length, since a plain literal
// would end at the NUL. The split in "a\x01" "b" keeps the b from being read as a further hex
// digit.
const LiteralCase kCases[] = {
    {"Empty", "", R"("")", ""},
    {"ClosingScriptTag", "</script><script>alert(1)</script>",
     R"("\u003c\/script>\u003cscript>alert(1)\u003c\/script>")", "</script><script>alert(1)</script>"},
    {"HtmlComment", "<!-- x", R"("\u003c!-- x")", "<!-- x"},
    {"QuoteBackslashNewlineTab", "a\"b\\c\nd\te", R"("a\"b\\c\nd\te")", "a\"b\\c\nd\te"},
    {"BackslashBeforeSolidus", "\\/", R"("\\\/")", "\\/"},
    {"ControlCharacter", std::string("a\x01" "b", 3), R"("a\u0001b")", std::string("a\x01" "b", 3)},
    {"LineSeparatorStaysRaw", "a\u2028b\u2029c", "\"a\u2028b\u2029c\"", "a\u2028b\u2029c"},
    {"NonAsciiUnescaped", "Grüße, 東京 🎉", "\"Grüße, 東京 🎉\"", "Grüße, 東京 🎉"},
    {"InvalidBytesBecomeReplacement", std::string("a\xff" "b\xc3", 4), "\"a\uFFFDb\uFFFD\"", "a\uFFFDb\uFFFD"},
    {"NulByte", std::string("a\0b", 3), R"("a\u0000b")", std::string("a\0b", 3)},
};

class JavaScriptStringLiteral : public testing::TestWithParam<LiteralCase> {};

TEST_P(JavaScriptStringLiteral, WritesTheExpectedLiteral)
{
    EXPECT_EQ(javaScriptStringLiteral(GetParam().text), GetParam().literal);
}

// The engine is the judge: node evaluates the literal and prints the string.
TEST_P(JavaScriptStringLiteral, NodeReadsTheTextBack)
{
    const std::string node = SORVANE_NODE_PROGRAM;
    // CMake leaves a value ending in NOTFOUND when it finds no program.
    if (node.empty() || node.ends_with("NOTFOUND")) GTEST_SKIP() << "node is not installed";
    // Descriptor 0 is standard input, and write adds no line break, so the output can be compared
    // exactly.
    const auto out = sorvane::test::runProgram(
        node, {"-e", "process.stdout.write(eval(require('fs').readFileSync(0, 'utf8')))"},
        javaScriptStringLiteral(GetParam().text));
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(*out, GetParam().evaluatesTo);
}

TEST_P(JavaScriptStringLiteral, NeverHoldsATagOpener)
{
    EXPECT_EQ(javaScriptStringLiteral(GetParam().text).find('<'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Texts, JavaScriptStringLiteral, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
